// The decoding model's figures and how a composition's work adds up.
#include "pgs/decoding_model.h"

#include <gtest/gtest.h>

namespace kolvar::test {
namespace {

using namespace kolvar::pgs;

TEST(DecodingModel, FiguresRoundUpToWholeTicks) {
    EXPECT_EQ(planeWriteTicks(1920, 1080), 5832);
    EXPECT_EQ(planeWriteTicks(720, 576), 1167);  // 1166.4
    EXPECT_EQ(objectDecodeTicks(1920, 1080), 11664);
    EXPECT_EQ(objectDecodeTicks(1, 1), 1);
    EXPECT_EQ(objectDecodeTicks(0, 5), 0);
}

TEST(DecodingModel, ObjectsDecodeOneAfterAnother) {
    DecodingModel model;
    EXPECT_EQ(model.decodeObject(1000, 1600, 100), 1000 + 900);
    // Its DTS is earlier than the decoder is free: it waits.
    EXPECT_EQ(model.decodeObject(1500, 1600, 100), 1900 + 900);
    // A later DTS: the decoder has been idle.
    EXPECT_EQ(model.decodeObject(5000, 16, 1), 5001);
}

TEST(DecodingModel, CompositionClearsThenWaitsAndWritesEachObjectInTurn) {
    DecodingModel model;
    // Clearing takes 100; the first object is ready at 150 (wait 50) and
    // its window takes 30; the second is ready at 170, before 180 (no
    // wait), and shares the first one's window.
    const CompositionWork first = model.compose(0, 100, {{150, 30}, {170, 0}});
    EXPECT_EQ(first.lateStart, 0);
    EXPECT_EQ(first.clearing, 100);
    EXPECT_EQ(first.waiting, 50);
    EXPECT_EQ(first.writing, 30);
    EXPECT_EQ(first.total(), 180);
    // The next composition may not start before 180.
    const CompositionWork second = model.compose(120, 10, {});
    EXPECT_EQ(second.lateStart, 60);
    EXPECT_EQ(second.total(), 70);
    const CompositionWork third = model.compose(1000, 0, {});
    EXPECT_EQ(third.total(), 0);
}

TEST(DecodingModel, DisplaySetWorkFollowsItsObjectsAndWindows) {
    const WorkWindow windows[] = {{0, 100}, {1, 40}};
    // An epoch start: the plane clear (5832), then object 0 decoded in 300
    // (ready before the clear ends) and window 0 written, then object 1's
    // 6000 decoded in all by 6300 and window 1 written.
    const WorkObject both[] = {{0, 300}, {1, 6000}};
    EXPECT_EQ(displaySetWorkTicks(true, kHdPlaneClearTicks, windows, both), 6300 + 40);
    // A window shared by both objects is written once, after both; the
    // unused window is cleared (40) while they decode.
    const WorkObject shared[] = {{0, 300}, {0, 200}};
    EXPECT_EQ(displaySetWorkTicks(false, kHdPlaneClearTicks, windows, shared), 500 + 100);
    // No object: the unused windows are cleared, and the set takes at least
    // the write of all windows and a tick.
    EXPECT_EQ(displaySetWorkTicks(false, kHdPlaneClearTicks, windows, {}), 141);
    // An object the epoch already holds costs no decoding.
    const WorkObject held[] = {{1, 0}};
    EXPECT_EQ(displaySetWorkTicks(false, kHdPlaneClearTicks, windows, held), 141);
    EXPECT_EQ(windowsWriteTicks(windows), 140);
}

TEST(DecodingModel, CodedDataFeedRunsDryOnlyPastItsRate) {
    CodedDataFeed feed;
    // The buffer starts full: 1 MiB after a second of feeding.
    EXPECT_TRUE(feed.drain(90000, kCodedDataBufferBytes));
    // 45 ticks feed exactly 1000 bytes.
    EXPECT_TRUE(feed.drain(90045, 1000));
    EXPECT_FALSE(feed.drain(90090, 1001));
    EXPECT_EQ(feed.shortBytes(), 1);
    // Never more than the buffer holds, however long the pause.
    CodedDataFeed paused;
    EXPECT_TRUE(paused.drain(0, 10));
    EXPECT_FALSE(paused.drain(90000 * 60, kCodedDataBufferBytes + 1));
}

}  // namespace
}  // namespace kolvar::test
