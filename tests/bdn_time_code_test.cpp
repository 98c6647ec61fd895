/*
 * Checks the BDN time-code helpers. findFrameRate looks up a FrameRate by its exact name, and
 * readTimeCode turns hours:minutes:seconds:frames text into a frame count for that rate, with or
 * without drop-frame counting. ticksOfFrame and millisecondsOfFrame turn a frame count into ticks
 * at 90000 a second and into milliseconds. findVideoFormat maps a VideoFormat name or WIDTHxHEIGHT
 * to a size, and the names functions give the lists that error messages quote.
 */
#include <gtest/gtest.h>

#include <string>

#include "bdn/time_code.h"

namespace kolvar::bdn {
namespace {

// frames and ticks are expected values that matter only when status is Read.
struct TimeCodeCase {
    const char* rate;
    bool dropFrame;
    const char* text;
    TimeCodeStatus status;
    std::int64_t frames;
    std::int64_t ticks;
};

// Each rate, both separators, the drop-frame edges (the labels skipped at a
// minute, the tenth minute that skips none) and the last frame of an hour
// and of a day.
TEST(TimeCode, ReadsFramesAndTicksAtEveryRate) {
    // Ticks are rounded down: at 23.976 frame 1 is 90000 x 1001 / 24000 = 3753.75, kept as 3753.
    // With drop-frame at 29.97, the labels ;00 and ;01 of each minute not divisible by ten are
    // skipped, so 00:10:00;00 is 18000 - 9 x 2 = 17982 frames and an hour is 108000 - 54 x 2 =
    // 107892. At 59.94 four labels go per such minute, giving 216000 - 216 = 215784.
    const TimeCodeCase cases[] = {
        {"23.976", false, "00:00:00:00", TimeCodeStatus::Read, 0, 0},
        {"23.976", false, "00:00:00:01", TimeCodeStatus::Read, 1, 3753},
        {"23.976", false, "00:00:01:00", TimeCodeStatus::Read, 24, 90090},
        {"23.976", false, "00:59:59:23", TimeCodeStatus::Read, 86399, 324320246},
        {"23.976", false, "00:00:00:24", TimeCodeStatus::FrameTooLarge, 0, 0},
        {"24", false, "00:00:01:00", TimeCodeStatus::Read, 24, 90000},
        {"24", false, "23:59:59:23", TimeCodeStatus::Read, 2073599, 7775996250},
        {"25", false, "00:00:01:12", TimeCodeStatus::Read, 37, 133200},
        {"25", false, "1:00:00:00", TimeCodeStatus::Read, 90000, 324000000},
        {"29.97", false, "00:01:00:00", TimeCodeStatus::Read, 1800, 5405400},
        {"29.97", false, "00:01:00;00", TimeCodeStatus::Read, 1800, 5405400},
        {"29.97", true, "00:00:59;29", TimeCodeStatus::Read, 1799, 5402397},
        {"29.97", true, "00:01:00;02", TimeCodeStatus::Read, 1800, 5405400},
        {"29.97", true, "00:01:00:02", TimeCodeStatus::Read, 1800, 5405400},
        {"29.97", true, "00:01:00;00", TimeCodeStatus::DroppedLabel, 0, 0},
        {"29.97", true, "00:01:00;01", TimeCodeStatus::DroppedLabel, 0, 0},
        {"29.97", true, "00:09:59;29", TimeCodeStatus::Read, 17981, 53996943},
        {"29.97", true, "00:10:00;00", TimeCodeStatus::Read, 17982, 53999946},
        {"29.97", true, "01:00:00;00", TimeCodeStatus::Read, 107892, 323999676},
        {"30", false, "00:00:00:29", TimeCodeStatus::Read, 29, 87000},
        {"30", false, "00:00:00:30", TimeCodeStatus::FrameTooLarge, 0, 0},
        {"50", false, "00:00:00:49", TimeCodeStatus::Read, 49, 88200},
        {"59.94", true, "00:00:59;59", TimeCodeStatus::Read, 3599, 5403898},
        {"59.94", true, "00:01:00;04", TimeCodeStatus::Read, 3600, 5405400},
        {"59.94", true, "00:01:00;03", TimeCodeStatus::DroppedLabel, 0, 0},
        {"59.94", true, "01:00:00;00", TimeCodeStatus::Read, 215784, 323999676},
        {"60", false, "00:00:00:59", TimeCodeStatus::Read, 59, 88500},
        {"60", false, "00:00:00:60", TimeCodeStatus::FrameTooLarge, 0, 0},
        // Texts that are no time code.
        {"25", false, "00:00:01", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "00:00:01:00:00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "00:60:00:00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "00:00:60:00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "100:00:00:00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "00:00:00.00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, " 00:00:00:00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "00:0:00:00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "-0:00:00:00", TimeCodeStatus::Malformed, 0, 0},
        {"25", false, "", TimeCodeStatus::Malformed, 0, 0},
    };
    // Either ':' or ';' may come before the frames, whatever the drop-frame flag. The hour may
    // have one or two digits, but minutes and seconds need two and must stay below 60, and no
    // spaces, signs or other separators are accepted.
    for (const TimeCodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + (c.dropFrame ? " drop-frame " : " ") + c.text);
        const FrameRate* rate = findFrameRate(c.rate);
        ASSERT_NE(rate, nullptr);
        const TimeCodeRead read = readTimeCode(c.text, *rate, c.dropFrame);
        EXPECT_EQ(read.status, c.status);
        // Rejected texts are compared by status alone, since they have no frames to check.
        if (c.status != TimeCodeStatus::Read) continue;
        EXPECT_EQ(read.frames, c.frames);
        EXPECT_EQ(ticksOfFrame(read.frames, *rate), c.ticks);
    }
}

// Drop-frame counting at a rate that has none is left to the caller, which
// turns it off; asked anyway, the count is the plain one.
TEST(TimeCode, DropFrameAtARateWithoutItCountsEveryFrame) {
    // With drop-frame asked for at 25, one minute is still 60 x 25 = 1500 frames.
    const TimeCodeRead read = readTimeCode("00:01:00:00", *findFrameRate("25"), true);
    EXPECT_EQ(read.status, TimeCodeStatus::Read);
    EXPECT_EQ(read.frames, 1500);
}

// Consecutive labels are consecutive frames across every minute of an hour
// of drop-frame counting: no frame is counted twice or left out.
TEST(TimeCode, DropFrameLabelsCountEveryFrameOnce) {
    // Walks every label of the first hour in order, skipping those reported as dropped. Each
    // accepted label must be exactly one frame after the previous one.
    for (const char* name : {"29.97", "59.94"}) {
        SCOPED_TRACE(name);
        const FrameRate& rate = *findFrameRate(name);
        std::int64_t expected = 0;
        char text[32];
        for (int minute = 0; minute < 60; ++minute)
            for (int second = 0; second < 60; ++second)
                for (int frame = 0; frame < rate.nominal; ++frame) {
                    // The ';' separator is used throughout; only the flag passed to readTimeCode
                    // turns drop-frame counting on.
                    std::snprintf(text, sizeof text, "00:%02d:%02d;%02d", minute, second, frame);
                    const TimeCodeRead read = readTimeCode(text, rate, true);
                    if (read.status == TimeCodeStatus::DroppedLabel) continue;
                    ASSERT_EQ(read.status, TimeCodeStatus::Read) << text;
                    ASSERT_EQ(read.frames, expected++) << text;
                }
        EXPECT_EQ(expected, rate.nominal == 30 ? 107892 : 215784);
    }
}

// Frame 1 at 23.976 is 1001 / 24 = 41.7 ms, rounded down to 41, while frame 37 at 25 is exactly 37
// x 40 = 1480 ms.
TEST(TimeCode, MillisecondsOfAFrameRoundDown) {
    const FrameRate& ntsc = *findFrameRate("23.976");
    EXPECT_EQ(millisecondsOfFrame(1, ntsc), 41);
    EXPECT_EQ(millisecondsOfFrame(24, ntsc), 1001);
    EXPECT_EQ(millisecondsOfFrame(37, *findFrameRate("25")), 1480);
}

// Named formats give fixed sizes. WIDTHxHEIGHT accepts x or X and each side from 1 to 65535, while
// a bare number, "1080P", zero, 65536, a space or a sign is refused.
TEST(VideoFormat, NamesAndSizes) {
    const struct {
        const char* text;
        std::int32_t width;
        std::int32_t height;
    } known[] = {{"480i", 720, 480},   {"480p", 720, 480},   {"576i", 720, 576},    {"576p", 720, 576},
                 {"720p", 1280, 720},  {"1080i", 1920, 1080}, {"1080p", 1920, 1080}, {"2160p", 3840, 2160},
                 {"1440x1080", 1440, 1080}, {"640X480", 640, 480}, {"1x65535", 1, 65535}};
    for (const auto& format : known) {
        SCOPED_TRACE(format.text);
        const auto size = findVideoFormat(format.text);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, format.width);
        EXPECT_EQ(size->height, format.height);
    }
    for (const char* unknown : {"1080", "1080P", "", "x", "0x1080", "1920x", "1920x65536", "19 20x1080", "-1x5"})
        EXPECT_FALSE(findVideoFormat(unknown)) << unknown;
    EXPECT_EQ(videoFormatNames(), "480i, 480p, 576i, 576p, 720p, 1080i, 1080p, 2160p or WIDTHxHEIGHT");
}

// Rate names must match exactly: "23.98" and "29.970" are not found, although they differ from
// listed names only in digits.
TEST(FrameRateTable, NamesEveryRate) {
    EXPECT_EQ(frameRateNames(), "23.976, 24, 25, 29.97, 30, 50, 59.94 or 60");
    EXPECT_EQ(findFrameRate("23.98"), nullptr);
    EXPECT_EQ(findFrameRate("29.970"), nullptr);
}

}  // namespace
}  // namespace kolvar::bdn
