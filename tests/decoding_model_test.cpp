// The decoding model's figures and how a composition's work adds up.
#include "inspect/decoding_model.h"

#include <gtest/gtest.h>

namespace kolvar::test {
namespace {

using namespace kolvar::inspect;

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

}  // namespace
}  // namespace kolvar::test
