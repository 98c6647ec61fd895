/*
 * Checks that BufferedConsole keeps what is sent to it (text on either stream, key pauses and
 * timed waits) and later replays it into another console, after whatever that console already
 * holds. It also checks that replaying does not use the buffer up, and that an empty buffer adds
 * nothing.
 */
#include "platform/buffered_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_events.h"
#include "platform/console.h"
#include "support/recording_console.h"

namespace kolvar {
namespace {

using test::eventWords;
using test::RecordingConsole;

TEST(BufferedConsole, ReplaysEveryEventInOrderOnItsStream) {
    BufferedConsole buffer;
    EXPECT_TRUE(buffer.empty());
    buffer.out("Info: one\n");
    printErr(buffer, "radius %d\n", 32);
    // An empty text is still kept as an event of its own, so the expected transcript holds a bare
    // "out:".
    buffer.out("");
    buffer.keyPause();
    buffer.waitMs(3000);
    buffer.out("Error: two\n");
    EXPECT_FALSE(buffer.empty());

    RecordingConsole target;
    target.out("before\n");
    buffer.replay(target);
    const std::vector<std::string> expected = {"out:before\n", "out:Info: one\n", "err:radius 32\n", "out:",
                                               "key",          "wait:3000",       "out:Error: two\n"};
    EXPECT_EQ(eventWords(target), expected);

    // A replay leaves the buffer as it was: a second one says the same again.
    RecordingConsole again;
    again.out("before\n");
    buffer.replay(again);
    EXPECT_EQ(eventWords(again), expected);
}

TEST(BufferedConsole, EmptyBufferReplaysNothing) {
    // The buffer is const here, so replay must be callable on a const BufferedConsole.
    const BufferedConsole buffer;
    RecordingConsole target;
    buffer.replay(target);
    EXPECT_TRUE(target.events().empty());
}

}  // namespace
}  // namespace kolvar
