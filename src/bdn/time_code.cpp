/*
 * Holds the tables of known frame rates and named video sizes, looks names up in them and lists
 * them for messages. It also turns a time-code text into a frame count and a frame count into 90
 * kHz ticks or milliseconds. readTimeCode needs a FrameRate from findFrameRate; its frame count is
 * what ticksOfFrame and millisecondsOfFrame take. The conversions use only integer arithmetic on
 * each rate's exact numerator over denominator.
 */
#include "bdn/time_code.h"

#include <array>

namespace kolvar::bdn {

namespace {

constexpr std::int64_t kTicksPerSecond = 90000;
constexpr std::int64_t kMillisecondsPerSecond = 1000;
// The NTSC rates are the whole rates slowed by 1000/1001.
constexpr std::int64_t kNtscNumerator = 1000;
constexpr std::int64_t kNtscDenominator = 1001;
// Drop-frame counting keeps every tenth minute whole.
constexpr std::int64_t kWholeMinuteEvery = 10;

// Each row gives the name, the exact rate as numerator over denominator, the nominal frames per
// time-code second and the labels dropped per minute; 23.976 is 24000/1001.
constexpr std::array<FrameRate, 8> kFrameRates{{
    {"23.976", 24 * kNtscNumerator, kNtscDenominator, 24, 0},
    {"24", 24, 1, 24, 0},
    {"25", 25, 1, 25, 0},
    {"29.97", 30 * kNtscNumerator, kNtscDenominator, 30, 2},
    {"30", 30, 1, 30, 0},
    {"50", 50, 1, 50, 0},
    {"59.94", 60 * kNtscNumerator, kNtscDenominator, 60, 4},
    {"60", 60, 1, 60, 0},
}};

struct NamedFormat {
    std::string_view name;
    VideoSize size;
};
constexpr std::array<NamedFormat, 8> kVideoFormats{{
    {"480i", {720, 480}},
    {"480p", {720, 480}},
    {"576i", {720, 576}},
    {"576p", {720, 576}},
    {"720p", {1280, 720}},
    {"1080i", {1920, 1080}},
    {"1080p", {1920, 1080}},
    {"2160p", {3840, 2160}},
}};

template <typename Table, typename NameOf>
std::string namesOf(const Table& table, NameOf nameOf) {
    std::string names;
    for (std::size_t k = 0; k < table.size(); ++k) {
        // Puts ", " between names and " or " before the last one.
        if (k > 0) names += k + 1 == table.size() ? " or " : ", ";
        names += nameOf(table[k]);
    }
    return names;
}

// A whole decimal number of digits only, from 1 to maxDigits of them.
std::optional<std::int32_t> readDigits(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::int32_t> readSide(std::string_view text) {
    const auto side = readDigits(text, 5);
    // Five digits at most, then a bound of 1 to kMaxVideoSide, so "0" and "70000" are both
    // refused.
    if (!side || *side < 1 || *side > kMaxVideoSide) return std::nullopt;
    return side;
}

// A time-code field of two digits (or, for hours, minDigits to two).
bool readField(std::string_view text, std::size_t minDigits, std::int32_t& value) {
    // A field that is too short, longer than two digits or not all digits fails, and value is left
    // at 0.
    const auto read = text.size() >= minDigits ? readDigits(text, 2) : std::nullopt;
    value = read.value_or(0);
    return read.has_value();
}

bool isSeparator(char c) { return c == ':' || c == ';'; }

}  // namespace

const FrameRate* findFrameRate(std::string_view name) {
    for (const FrameRate& rate : kFrameRates)
        if (rate.name == name) return &rate;
    return nullptr;
}

std::string frameRateNames() {
    return namesOf(kFrameRates, [](const FrameRate& rate) { return rate.name; });
}

std::optional<VideoSize> findVideoFormat(std::string_view text) {
    for (const NamedFormat& format : kVideoFormats)
        if (format.name == text) return format.size;
    // Split at the first x or X: "1920x1080" gives 1920 by 1080, while "x1080" or "1920x" fails
    // because one side is empty.
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return std::nullopt;
    const auto width = readSide(text.substr(0, cross));
    const auto height = readSide(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return VideoSize{*width, *height};
}

std::string videoFormatNames() {
    std::string names;
    for (const NamedFormat& format : kVideoFormats) names.append(format.name).append(", ");
    // Cuts off the ", " after the last name, so the list ends with " or WIDTHxHEIGHT".
    names.resize(names.size() - 2);
    return names + " or WIDTHxHEIGHT";
}

TimeCodeRead readTimeCode(std::string_view text, const FrameRate& rate, bool dropFrame) {
    // Four fields between three separators; hours may have one digit.
    std::array<std::string_view, 4> fields;
    std::size_t field = 0;
    std::size_t begin = 0;
    // Treats the end of the text as a last separator, so "01:02:03:04" yields four fields. A fifth
    // field, or fewer than four, returns the default, Malformed.
    for (std::size_t k = 0; k <= text.size(); ++k) {
        if (k < text.size() && !isSeparator(text[k])) continue;
        if (field == fields.size()) return {};
        fields[field++] = text.substr(begin, k - begin);
        begin = k + 1;
    }
    if (field != fields.size()) return {};
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t frame = 0;
    if (!readField(fields[0], 1, hours) || !readField(fields[1], 2, minutes) || !readField(fields[2], 2, seconds) ||
        !readField(fields[3], 2, frame) || minutes > 59 || seconds > 59)
        return {};
    // The frame limit is checked before drop-frame handling, so 00:00:00:30 at 29.97 is
    // FrameTooLarge, not Malformed.
    if (frame >= rate.nominal) return {TimeCodeStatus::FrameTooLarge, 0};

    const std::int64_t totalMinutes = std::int64_t{hours} * 60 + minutes;
    std::int64_t frames = (totalMinutes * 60 + seconds) * rate.nominal + frame;
    const std::int64_t dropped = dropFrame ? rate.droppedPerMinute : 0;
    if (dropped > 0) {
        // Taking minutes alone is enough: an hour is 60 minutes, so hours never change whether the
        // whole minute count is a multiple of ten.
        const bool minuteDrops = minutes % kWholeMinuteEvery != 0;
        if (minuteDrops && seconds == 0 && frame < dropped) return {TimeCodeStatus::DroppedLabel, 0};
        // Two labels are removed for each minute that is not a tenth. At 29.97, 00:10:00;00 is
        // 18000 frames minus 2 times 9, which is 17982, and 00:01:00;02 is 1802 minus 2, which is
        // 1800.
        frames -= dropped * (totalMinutes - totalMinutes / kWholeMinuteEvery);
    }
    return {TimeCodeStatus::Read, frames};
}

std::int64_t ticksOfFrame(std::int64_t frames, const FrameRate& rate) {
    // Multiplies before dividing so only the final result is rounded down: frame 1 at 23.976 is
    // 90000 times 1001 divided by 24000, which is 3753.
    return frames * kTicksPerSecond * rate.denominator / rate.numerator;
}

std::int64_t millisecondsOfFrame(std::int64_t frames, const FrameRate& rate) {
    return frames * kMillisecondsPerSecond * rate.denominator / rate.numerator;
}

}  // namespace kolvar::bdn
