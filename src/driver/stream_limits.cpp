/*
 * Builds the warning and error texts for values a PGS stream cannot hold, and settles some of them
 * in place: an unreadable or unfit video size becomes 1920x1080, and positions are clamped to the
 * field range. Each function returns its whole message ending in a newline, or an empty string,
 * and leaves the printing to the caller. Times are checked in 90 kHz ticks against the 32-bit time
 * stamp range and shown both as given and as players would show them. Picture sizes are checked
 * against the decoder model's side limit and its object buffer size.
 */
#include "driver/stream_limits.h"

#include <algorithm>
#include <array>

#include "driver/subtitle_messages.h"
#include "pgs/decoding_model.h"
#include "pgs/segment_layout.h"
#include "platform/console.h"

namespace kolvar {

namespace {

struct VideoSize {
    std::int32_t width;
    std::int32_t height;
};

// The video sizes a Blu-ray disc carries: HD, its anamorphic 1440 form,
// 720p, PAL and NTSC standard definition, and UHD.
constexpr std::array<VideoSize, 6> kBluRaySizes = {
    {{1920, 1080}, {1440, 1080}, {1280, 720}, {720, 576}, {720, 480}, {3840, 2160}}};
// Used both when the resolution does not read and when its sides cannot fit a field.
constexpr VideoSize kDefaultSize = {1920, 1080};

// Players count a stream's 90 kHz ticks as 90 per millisecond.
constexpr std::int64_t kStreamTicksPerMillisecond = 90;

// Both sides must match one entry exactly; 1080x1920 is not a Blu-ray size.
bool isBluRaySize(std::int32_t width, std::int32_t height) {
    return std::any_of(kBluRaySizes.begin(), kBluRaySizes.end(),
                       [&](const VideoSize& size) { return size.width == width && size.height == height; });
}

// Zero and negative sides fail here as well as sides above kMaxFieldValue.
bool fitsField(std::int32_t side) { return side >= 1 && side <= pgs::kMaxFieldValue; }

// Splits a non-negative count without capping the hours: 3723456 ms gives 1 h, 2 min, 3 s and 456
// ms.
ClockTime clockTimeOfMilliseconds(std::int64_t milliseconds) {
    constexpr std::int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;
    ClockTime time;
    time.hours = static_cast<std::int32_t>(milliseconds / kHour);
    time.minutes = static_cast<std::int32_t>(milliseconds % kHour / kMinute);
    time.seconds = static_cast<std::int32_t>(milliseconds % kMinute / kSecond);
    time.millis = static_cast<std::int32_t>(milliseconds % kSecond);
    return time;
}

// The stream time at a tick count, as players show it.
std::string streamTimeText(std::int64_t ticks) {
    // Integer division drops partial milliseconds: 90089 ticks gives 1000 ms, shown as
    // 0:00:01.000.
    return clockTimeText(clockTimeOfMilliseconds(ticks / kStreamTicksPerMillisecond));
}

// The time as given, and beside it the stream's time where the clock
// option makes them differ (the stretched clock runs 1.001 slower).
std::string timeOnStream(const ClockTime& time, std::int64_t ticks) {
    const std::string given = clockTimeText(time);
    const std::string onStream = streamTimeText(ticks);
    // The two texts are compared, not the numbers, so a difference that rounds away to the same
    // millisecond shows only the given time.
    return given == onStream ? given : given + " (" + onStream + " on the stream's clock)";
}

std::string wrapWarning(std::int32_t number, const char* verb, const ClockTime& time, std::int64_t ticks) {
    // Only a time at or past the range is warned about; players show the tick count modulo the
    // range.
    if (ticks < pgs::kTimeStampRange) return {};
    return formatText("Warning: subtitle %d %s at %s, past the end of the stream's 32-bit 90 kHz clock at %s; it is "
                      "written as always, wrapped round, and players show it at %s\n",
                      number, verb, timeOnStream(time, ticks).c_str(), streamTimeText(pgs::kTimeStampRange).c_str(),
                      streamTimeText(ticks % pgs::kTimeStampRange).c_str());
}

// The shared ending of every warning that skips a subtitle.
std::string skipsText(const SubtitleName& name) {
    return "the compliant layout skips the " + std::string(name.noun);
}

std::string beyondClock(const SubtitleName& name, const char* verb, const ClockTime& time, std::int64_t ticks) {
    // Uses the same test as wrapWarning, but the ending says the subtitle is skipped rather than
    // wrapped.
    if (ticks < pgs::kTimeStampRange) return {};
    return formatText("Warning: %s %s at %s, past the end of the stream's 32-bit 90 kHz clock at %s; %s\n",
                      name.who.c_str(), verb, timeOnStream(time, ticks).c_str(),
                      streamTimeText(pgs::kTimeStampRange).c_str(), skipsText(name).c_str());
}

}  // namespace

std::string videoSizeNote(std::int32_t videoWidth, std::int32_t videoHeight) {
    // A Blu-ray size needs no note.
    if (isBluRaySize(videoWidth, videoHeight)) return {};
    return formatText("Warning: the video size %dx%d is not a Blu-ray video size (1920x1080, 1440x1080, 1280x720, "
                      "720x576, 720x480 or 3840x2160); it is written as it is, and disc authoring tools may refuse "
                      "the stream\n",
                      videoWidth, videoHeight);
}

std::string settleVideoSize(ScriptSettings& settings, const SettingsReport& report) {
    // An absent resolution says nothing and leaves the settings as they are.
    if (report.resolution == AttributeState::Absent) return {};
    std::string warning;
    if (report.resolution == AttributeState::Malformed) {
        warning = formatText("Warning: resolution \"%s\" in the kolvar tag does not read as width,height; the video "
                             "is taken as %dx%d\n",
                             settings.resolution.c_str(), kDefaultSize.width, kDefaultSize.height);
    } else if (!fitsField(settings.videoWidth) || !fitsField(settings.videoHeight)) {
        warning = formatText("Warning: resolution \"%s\" in the kolvar tag gives a %dx%d video, outside the 1 to %d "
                             "a side the stream can hold; the video is taken as %dx%d\n",
                             settings.resolution.c_str(), settings.videoWidth, settings.videoHeight,
                             pgs::kMaxFieldValue, kDefaultSize.width, kDefaultSize.height);
    } else if (!isBluRaySize(settings.videoWidth, settings.videoHeight)) {
        // A size that fits the fields but is not a Blu-ray size is kept, so this returns before
        // the default is applied.
        return videoSizeNote(settings.videoWidth, settings.videoHeight);
    } else {
        return {};
    }
    // Reached only for a malformed or out-of-range resolution. The warning was formatted above,
    // while it could still name the size as the script gave it.
    settings.videoWidth = kDefaultSize.width;
    settings.videoHeight = kDefaultSize.height;
    return warning;
}

std::string compliantVideoRefusal(std::int32_t videoWidth, std::int32_t videoHeight) {
    // Takes the least work that any epoch start can need: clearing the whole plane, plus writing
    // and decoding one object of the smallest side. If even that reaches the wait limit, no
    // subtitle on this video can be shown.
    const std::int64_t clear = pgs::planeWriteTicks(videoWidth, videoHeight);
    // The least epoch start: the plane clear, and the smallest object decoded into its window.
    const std::array<pgs::WorkWindow, 1> window{{{0, pgs::planeWriteTicks(pgs::kMinObjectSide, pgs::kMinObjectSide)}}};
    const std::array<pgs::WorkObject, 1> object{{{0, pgs::objectDecodeTicks(pgs::kMinObjectSide, pgs::kMinObjectSide)}}};
    const std::int64_t work = pgs::displaySetWorkTicks(true, clear, window, object);
    // Work strictly below the limit passes; work equal to the limit is refused.
    if (work < pgs::kMaxSegmentWaitTicks) return {};
    return formatText("Error: the %dx%d video is too large for the compliant layout: clearing its graphics plane "
                      "takes %lld ticks, and no display set may wait a second (%lld ticks) from its decoding to its "
                      "time; choose the classic layout (--layout classic)\n",
                      videoWidth, videoHeight, static_cast<long long>(clear),
                      static_cast<long long>(pgs::kMaxSegmentWaitTicks));
}

std::string clampPosition(std::int32_t number, DecodedEntry& decoded) {
    // Each coordinate is clamped on its own: -5,70000 becomes 0,65535.
    const std::int32_t x = std::clamp(decoded.x, 0, pgs::kMaxFieldValue);
    const std::int32_t y = std::clamp(decoded.y, 0, pgs::kMaxFieldValue);
    // An unchanged position returns nothing and leaves decoded untouched.
    if (x == decoded.x && y == decoded.y) return {};
    // The warning is formatted before the assignment so that it names the position as the script
    // gave it.
    const std::string warning =
        formatText("Warning: subtitle %d position %d,%d is outside the 0 to %d the stream's positions can hold; it "
                   "is placed at %d,%d\n",
                   number, decoded.x, decoded.y, pgs::kMaxFieldValue, x, y);
    decoded.x = x;
    decoded.y = y;
    return warning;
}

std::string clockWrapWarnings(std::int32_t number, const DecodedEntry& decoded, TickClock clock) {
    // The ticks come from the run's clock, so under the stretched clock they can differ from the
    // given times. The start's warning comes before the end's, and both can appear.
    const PresentationTimes times = computePresentationTimes(decoded.startMs, decoded.endMs, clock);
    return wrapWarning(number, "starts", decoded.start, times.startTicks) +
           wrapWarning(number, "ends", decoded.end, times.endTicks);
}

std::string pictureSizeWarnings(std::int32_t number, std::int32_t width, std::int32_t height) {
    std::string warnings;
    // The side check and the buffer check are independent, so one picture can get both warnings.
    const bool wide = width > pgs::kMaxObjectSide;
    const bool high = height > pgs::kMaxObjectSide;
    if (wide || high) {
        warnings += formatText("Warning: subtitle %d: its %dx%d picture is more than %lld pixels %s; decoders built "
                               "to the Blu-ray model cannot show it\n",
                               number, width, height, static_cast<long long>(pgs::kMaxObjectSide),
                               wide && high ? "wide and high" : wide ? "wide" : "high");
    }
    // Widened to 64 bits before multiplying, so that large sides cannot overflow 32-bit
    // arithmetic.
    const std::int64_t decodedBytes = std::int64_t{width} * height;
    if (decodedBytes > pgs::kDecodedObjectBufferSize) {
        warnings += formatText("Warning: subtitle %d: its %dx%d picture takes %lld bytes decoded, more than the "
                               "%lld bytes (4 MiB) of the object buffer of decoders built to the Blu-ray model; they "
                               "cannot show it\n",
                               number, width, height, static_cast<long long>(decodedBytes),
                               static_cast<long long>(pgs::kDecodedObjectBufferSize));
    }
    return warnings;
}

std::string compliantTimeRefusal(const SubtitleName& name, const ClockTime& start, const ClockTime& end,
                                 std::int64_t startTicks, std::int64_t endTicks) {
    // Only one message is returned: a start past the clock wins over an end past it, and the order
    // of start and end is checked only when both fit.
    if (const std::string late = beyondClock(name, "starts", start, startTicks); !late.empty()) return late;
    if (const std::string late = beyondClock(name, "ends", end, endTicks); !late.empty()) return late;
    // A subtitle whose end equals its start is refused as well.
    if (endTicks > startTicks) return {};
    return formatText("Warning: %s does not end after it starts; %s\n", name.who.c_str(), skipsText(name).c_str());
}

std::string compliantSizeRefusal(const SubtitleName& name, std::span<const PictureSize> pictures) {
    // The wording depends on whether the subtitle has one picture or several.
    const char* its = pictures.size() == 1 ? "its picture's visible part" : "a picture's visible part";
    std::int64_t decodedBytes = 0;
    for (const PictureSize& size : pictures) {
        const bool wide = size.width > pgs::kMaxObjectSide;
        const bool high = size.height > pgs::kMaxObjectSide;
        // The first picture with a side over the limit returns at once, so the buffer total is not
        // reported for that subtitle.
        if (wide || high) {
            return formatText("Warning: %s: %s is %dx%d, more than %lld pixels %s; decoders built to the Blu-ray "
                              "model cannot show it, and %s\n",
                              name.who.c_str(), its, size.width, size.height,
                              static_cast<long long>(pgs::kMaxObjectSide),
                              wide && high ? "wide and high" : wide ? "wide" : "high", skipsText(name).c_str());
        }
        // The decoded bytes are summed over all the pictures, because they share the one object
        // buffer.
        decodedBytes += std::int64_t{size.width} * size.height;
    }
    // A total exactly equal to the buffer size passes.
    if (decodedBytes <= pgs::kDecodedObjectBufferSize) return {};
    return formatText("Warning: %s: %s %lld bytes decoded, more than the %lld bytes (4 MiB) of the object buffer "
                      "of decoders built to the Blu-ray model; %s\n",
                      name.who.c_str(), pictures.size() == 1 ? "its picture's visible part takes"
                                                             : "its pictures' visible parts take",
                      static_cast<long long>(decodedBytes), static_cast<long long>(pgs::kDecodedObjectBufferSize),
                      skipsText(name).c_str());
}

}  // namespace kolvar
