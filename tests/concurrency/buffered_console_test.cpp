#include "platform/buffered_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace kolvar {
namespace {

// Every event as one word, so a replay is compared whole.
std::vector<std::string> describe(const RecordingConsole& console) {
    std::vector<std::string> words;
    for (const RecordingConsole::Event& event : console.events()) {
        switch (event.kind) {
            case RecordingConsole::Kind::Out:
                words.push_back("out:" + event.text);
                break;
            case RecordingConsole::Kind::Err:
                words.push_back("err:" + event.text);
                break;
            case RecordingConsole::Kind::Wait:
                words.push_back("wait:" + std::to_string(event.milliseconds));
                break;
            case RecordingConsole::Kind::Key:
                words.push_back("key");
                break;
        }
    }
    return words;
}

TEST(BufferedConsole, ReplaysEveryEventInOrderOnItsStream) {
    BufferedConsole buffer;
    EXPECT_TRUE(buffer.empty());
    buffer.out("Info: one\n");
    printErr(buffer, "radius %d\n", 32);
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
    EXPECT_EQ(describe(target), expected);

    // A replay leaves the buffer as it was: a second one says the same again.
    RecordingConsole again;
    again.out("before\n");
    buffer.replay(again);
    EXPECT_EQ(describe(again), expected);
}

TEST(BufferedConsole, EmptyBufferReplaysNothing) {
    const BufferedConsole buffer;
    RecordingConsole target;
    buffer.replay(target);
    EXPECT_TRUE(target.events().empty());
}

}  // namespace
}  // namespace kolvar
