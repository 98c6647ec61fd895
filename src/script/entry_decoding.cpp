#include "script/entry_decoding.h"

#include <string>

#include "script/text_scan.h"

namespace kolvar {

namespace {

void scanPair(const char* text, std::int32_t& first, std::int32_t& second) {
    TextScan(text).integer(first).literal(',').integer(second);
}

void scanClockTime(const char* text, ClockTime& time) {
    TextScan(text)
        .integer(time.hours, 2)
        .literal(':')
        .integer(time.minutes, 2)
        .literal(':')
        .integer(time.seconds, 2)
        .literal('.')
        .integer(time.millis, 3);
}

// Appends value as printf's "%0<width>d" does: at least width characters,
// the sign first and zeros after it.
void appendPadded(std::string& text, std::int32_t value, int width) {
    const bool negative = value < 0;
    std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) text += '-';
    for (int pad = width - count - (negative ? 1 : 0); pad > 0; --pad) text += '0';
    while (count > 0) text += digits[--count];
}

void appendClockTime(std::string& text, const ClockTime& time) {
    appendPadded(text, time.hours, 0);
    text += ':';
    appendPadded(text, time.minutes, 2);
    text += ':';
    appendPadded(text, time.seconds, 2);
    text += '.';
    appendPadded(text, time.millis, 3);
}

}  // namespace

// "Info: including subtitle %d... (%d:%02d:%02d.%03d - %d:%02d:%02d.%03d)\n",
// with " forced" before the closing parenthesis for a forced subtitle. Built
// by hand: this line is printed for every entry of a long script.
std::string includingLine(std::int32_t number, const ClockTime& start, const ClockTime& end, bool forced) {
    std::string line = "Info: including subtitle ";
    line.reserve(80);
    appendPadded(line, number, 0);
    line += "... (";
    appendClockTime(line, start);
    line += " - ";
    appendClockTime(line, end);
    line += forced ? " forced)\n" : ")\n";
    return line;
}

std::int32_t toMilliseconds(const ClockTime& time) {
    // Unsigned arithmetic wraps like the 32-bit signed product would,
    // without undefined behaviour.
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    const std::uint32_t ms = ((u(time.hours) * 60u + u(time.minutes)) * 60u + u(time.seconds)) * 1000u + u(time.millis);
    return static_cast<std::int32_t>(ms);
}

void decodeSettings(ScriptSettings& settings) {
    scanPair(settings.defaultoffset.c_str(), settings.defaultX, settings.defaultY);
    scanPair(settings.resolution.c_str(), settings.videoWidth, settings.videoHeight);
}

void decodeEntry(std::int32_t number, const SubtitleEntry& entry, const ScriptSettings& settings,
                 std::string_view scriptDir, DecodedEntry& decoded, Console& console) {
    scanClockTime(entry.starttime.c_str(), decoded.start);
    scanClockTime(entry.endtime.c_str(), decoded.end);
    std::string_view name;
    if (TextScan(entry.image.c_str()).word(name).ok()) decoded.imageName.assign(name);
    scanPair(entry.offset.c_str(), decoded.x, decoded.y);
    if (entry.offset.empty()) {
        decoded.x = settings.defaultX;
        decoded.y = settings.defaultY;
    }
    decoded.forced = entry.view == "forced" ? 1 : 0;

    console.out(includingLine(number, decoded.start, decoded.end, decoded.forced != 0));

    decoded.startMs = toMilliseconds(decoded.start);
    decoded.endMs = toMilliseconds(decoded.end);
    // A path beyond the field's 999 characters is cut; the cut path then
    // names no picture and the load fails like any wrong path.
    decoded.imagePath.assign(scriptDir);
    decoded.imagePath.append(decoded.imageName.view());
}

}  // namespace kolvar
