// Frame rates, video formats and frame-counting time codes as BDN XML
// writes them, and their exact 90 kHz ticks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvar::bdn {

// A frame rate: frames a second, exactly numerator / denominator, counted
// in time codes at the nominal whole rate. The NTSC rates count 24, 30 or
// 60 frames per time-code second, which lasts 1.001 real seconds.
struct FrameRate {
    std::string_view name;  // as FrameRate writes it, e.g. "23.976"
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
    std::int32_t nominal = 0;  // frames per time-code second
    // Frame labels skipped at the start of most minutes when counting drop
    // frames: 2 at 29.97, 4 at 59.94, 0 where drop-frame counting does not exist.
    std::int32_t droppedPerMinute = 0;
};

// The rate FrameRate names, or null.
const FrameRate* findFrameRate(std::string_view name);
// Every rate name, for messages: "23.976, 24, 25, 29.97, 30, 50, 59.94 or 60".
std::string frameRateNames();

struct VideoSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The largest video side a composition's 16-bit size field holds.
inline constexpr std::int32_t kMaxVideoSide = 65535;

// A VideoFormat name ("1080p", "576i", ...) or WIDTHxHEIGHT with each side
// from 1 to kMaxVideoSide; nothing for anything else.
std::optional<VideoSize> findVideoFormat(std::string_view text);
// Every format name, for messages.
std::string videoFormatNames();

// What became of a time code text.
enum class TimeCodeStatus {
    Read,
    Malformed,       // not HH:MM:SS:FF (the last separator may be ';'), or minutes or seconds above 59
    FrameTooLarge,   // FF at or above the nominal rate
    DroppedLabel,    // a label that drop-frame counting skips (e.g. 00:01:00;00 at 29.97)
};

struct TimeCodeRead {
    TimeCodeStatus status = TimeCodeStatus::Malformed;
    std::int64_t frames = 0;  // the frame's number from 00:00:00:00 when Read
};

// Reads "HH:MM:SS:FF" (any separator may be ':' or ';'; hours one or two
// digits, the others two) into a frame count, with drop-frame counting
// when asked and the rate has it.
TimeCodeRead readTimeCode(std::string_view text, const FrameRate& rate, bool dropFrame);

// The frame's start on the 90 kHz clock, rounded down, in integers:
// frames x 90000 x denominator / numerator.
std::int64_t ticksOfFrame(std::int64_t frames, const FrameRate& rate);
// The same in milliseconds, rounded down.
std::int64_t millisecondsOfFrame(std::int64_t frames, const FrameRate& rate);

}  // namespace kolvar::bdn
