// Values the stream cannot hold as given: settled or kept, and said.
#include <gtest/gtest.h>

#include <string>

#include "driver/stream_limits.h"
#include "script/entry_decoding.h"

namespace kolvar {
namespace {

// One video-size check: the tag's resolution text, the width and height expected in the settings
// afterwards, and the exact warning text expected back, empty when none.
struct SizeCase {
    const char* resolution;
    std::int32_t width;  // the size the run uses
    std::int32_t height;
    std::string warning;
};

// Every refused size ends its warning with this tail, so a refusal always leaves the size at
// 1920x1080.
const std::string kTakenAsDefault = "; the video is taken as 1920x1080\n";

// An empty resolution falls back to 1920x1080 without a warning. "1920x1080" and "1280" fail to
// read because only a comma-separated width,height reads. A value that reads but has a side
// outside 1 to 65535 is named with its sides and replaced. A value inside the range that is not a
// listed Blu-ray size, such as 65535,1, is kept and only warned about.
TEST(StreamLimits, VideoSizeThatDoesNotReadOrFitIsTheDefault) {
    const SizeCase cases[] = {
        {"", 1920, 1080, ""},
        {"1280,720", 1280, 720, ""},
        {"3840,2160", 3840, 2160, ""},
        {"1920x1080", 1920, 1080,
         "Warning: resolution \"1920x1080\" in the kolvar tag does not read as width,height" + kTakenAsDefault},
        {"abc", 1920, 1080, "Warning: resolution \"abc\" in the kolvar tag does not read as width,height" + kTakenAsDefault},
        {"1280", 1920, 1080, "Warning: resolution \"1280\" in the kolvar tag does not read as width,height" + kTakenAsDefault},
        {"99999,99999", 1920, 1080,
         "Warning: resolution \"99999,99999\" in the kolvar tag gives a 99999x99999 video, outside the 1 to 65535 a "
         "side the stream can hold" + kTakenAsDefault},
        {"0,1080", 1920, 1080,
         "Warning: resolution \"0,1080\" in the kolvar tag gives a 0x1080 video, outside the 1 to 65535 a side the "
         "stream can hold" + kTakenAsDefault},
        {"720,-576", 1920, 1080,
         "Warning: resolution \"720,-576\" in the kolvar tag gives a 720x-576 video, outside the 1 to 65535 a side "
         "the stream can hold" + kTakenAsDefault},
        {"65535,1", 65535, 1,
         "Warning: the video size 65535x1 is not a Blu-ray video size (1920x1080, 1440x1080, 1280x720, 720x576, "
         "720x480 or 3840x2160); it is written as it is, and disc authoring tools may refuse the stream\n"},
    };
    // Each case starts from fresh ScriptSettings, so no case sees an earlier case's size.
    for (const SizeCase& c : cases) {
        ScriptSettings settings;
        settings.resolution.assign(c.resolution);
        // The settings are decoded first, and that report goes to settleVideoSize with the
        // settings. settleVideoSize both returns the warning text and writes the settled size back
        // into settings.
        const SettingsReport report = decodeSettings(settings);
        // Streaming the resolution text labels any failing check with the case that caused it.
        EXPECT_EQ(settleVideoSize(settings, report), c.warning) << c.resolution;
        EXPECT_EQ(settings.videoWidth, c.width) << c.resolution;
        EXPECT_EQ(settings.videoHeight, c.height) << c.resolution;
    }
}

TEST(StreamLimits, PositionsAreClampedToTheSixteenBitFields) {
    struct Case {
        std::int32_t x, y, placedX, placedY;
    };
    // The cases test both ends of the range, a negative x and a y past 65535 each clamped alone,
    // and INT_MIN. INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not
    // fit an int.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{65535, 65535, 65535, 65535}, Case{-10, 1070, 0, 1070},
                          Case{100, 70000, 100, 65535}, Case{-1, -2147483647 - 1, 0, 0}}) {
        DecodedEntry decoded;
        decoded.x = c.x;
        decoded.y = c.y;
        // clampPosition moves the position in place and returns the warning; 7 is only the
        // subtitle number quoted in the text.
        const std::string warning = clampPosition(7, decoded);
        EXPECT_EQ(decoded.x, c.placedX);
        EXPECT_EQ(decoded.y, c.placedY);
        // A warning is expected exactly when clamping changed x or y, so the first two cases must
        // return an empty string.
        if (c.x == c.placedX && c.y == c.placedY) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_EQ(warning, "Warning: subtitle 7 position " + std::to_string(c.x) + "," + std::to_string(c.y) +
                                   " is outside the 0 to 65535 the stream's positions can hold; it is placed at " +
                                   std::to_string(c.placedX) + "," + std::to_string(c.placedY) + "\n");
        }
    }
}

// Sets the clock fields and their millisecond forms from the same times, so clockWrapWarnings sees
// one consistent entry.
DecodedEntry entryAt(const ClockTime& start, const ClockTime& end) {
    DecodedEntry decoded;
    decoded.start = start;
    decoded.end = end;
    decoded.startMs = toMilliseconds(start);
    decoded.endMs = toMilliseconds(end);
    return decoded;
}

// 2^32 ticks are 47,721,858.8 ms at 90 a millisecond (13:15:21.858), and
// 47,674,184.7 ms at the classic 90.09.
TEST(StreamLimits, TimesBeyondTheThirtyTwoBitClockAreSaidToWrap) {
    // 13:15:21.858 is 47,721,858 ms, the last whole millisecond under 2^32 ticks at 90 a
    // millisecond. The classic pair sits the same way under 47,674,184.7 ms.
    const ClockTime lastExact{13, 15, 21, 858};
    const ClockTime firstExact{13, 15, 21, 859};
    const ClockTime lastClassic{13, 14, 34, 184};
    const ClockTime firstClassic{13, 14, 34, 185};
    // The last exact millisecond, used as both start and end, gives no warning; the checks one
    // millisecond later show where the boundary lies.
    EXPECT_EQ(clockWrapWarnings(1, entryAt(lastExact, lastExact), TickClock::Exact), "");
    EXPECT_EQ(clockWrapWarnings(1, entryAt(lastClassic, lastClassic), TickClock::Stretched), "");
    EXPECT_EQ(clockWrapWarnings(2, entryAt(lastExact, firstExact), TickClock::Exact),
              "Warning: subtitle 2 ends at 13:15:21.859, past the end of the stream's 32-bit 90 kHz clock at "
              "13:15:21.858; it is written as always, wrapped round, and players show it at 0:00:00.000\n");
    // The classic clock stretches times by 1.001: 13:20:00.000, or 48,000,000 ms, becomes
    // 48,048,000 ms (13:20:48.000). That is 326,141.2 ms past 2^32 ticks, so it shows at
    // 0:05:26.141. The start is 0.385 ms past the wrap and shows at 0:00:00.000.
    EXPECT_EQ(clockWrapWarnings(3, entryAt(firstClassic, ClockTime{13, 20, 0, 0}), TickClock::Stretched),
              "Warning: subtitle 3 starts at 13:14:34.185 (13:15:21.859 on the stream's clock), past the end of the "
              "stream's 32-bit 90 kHz clock at 13:15:21.858; it is written as always, wrapped round, and players "
              "show it at 0:00:00.000\n"
              "Warning: subtitle 3 ends at 13:20:00.000 (13:20:48.000 on the stream's clock), past the end of the "
              "stream's 32-bit 90 kHz clock at "
              "13:15:21.858; it is written as always, wrapped round, and players show it at 0:05:26.141\n");
}

// The least epoch start on a video of 31,999,288 pixels waits 89,999 ticks
// (the plane clear, 89,998, and a tick for the smallest object): the
// compliant layout can show it. One pixel more, and it would wait a second.
TEST(StreamLimits, AVideoTooLargeToClearWithinASecondIsRefusedByTheCompliantLayout) {
    // 3840x2160 is 8,294,400 pixels, well under the limit. 1864x17167 is 31,999,288 pixels, the
    // largest the compliant layout accepts, and 5327x6007 is 31,999,289, one pixel more.
    EXPECT_EQ(compliantVideoRefusal(3840, 2160), "");
    EXPECT_EQ(compliantVideoRefusal(1864, 17167), "");
    EXPECT_EQ(compliantVideoRefusal(5327, 6007),
              "Error: the 5327x6007 video is too large for the compliant layout: clearing its graphics plane takes "
              "89999 ticks, and no display set may wait a second (90000 ticks) from its decoding to its time; choose "
              "the classic layout (--layout classic)\n");
}

// A picture side above 4096 gets one warning. A picture of more than 4,194,304 pixels at a byte
// each gets another, and a picture that breaks both rules gets both warnings in that order.
TEST(StreamLimits, PicturesBeyondTheDecoderModelAreSaidToBeUnshowable) {
    const std::string tail = "; decoders built to the Blu-ray model cannot show it\n";
    const std::string buffer = " bytes decoded, more than the 4194304 bytes (4 MiB) of the object buffer of "
                               "decoders built to the Blu-ray model; they cannot show it\n";
    struct Case {
        std::int32_t width, height;
        std::string warnings;
    };
    // 4096x1024 and 2048x2048 are both exactly 4,194,304 bytes. 2049x2048 is one column more,
    // 4,196,352 bytes. 4000x3000 stays within 4096 a side but takes 12,000,000 bytes.
    const Case cases[] = {
        {4096, 1024, ""},
        {2048, 2048, ""},  // exactly the buffer
        {5000, 200, "Warning: subtitle 4: its 5000x200 picture is more than 4096 pixels wide" + tail},
        {100, 4097, "Warning: subtitle 4: its 100x4097 picture is more than 4096 pixels high" + tail},
        {2049, 2048, "Warning: subtitle 4: its 2049x2048 picture takes 4196352" + buffer},
        {4000, 3000, "Warning: subtitle 4: its 4000x3000 picture takes 12000000" + buffer},
        {5000, 5000, "Warning: subtitle 4: its 5000x5000 picture is more than 4096 pixels wide and high" + tail +
                         "Warning: subtitle 4: its 5000x5000 picture takes 25000000" + buffer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureSizeWarnings(4, c.width, c.height), c.warnings) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace kolvar
