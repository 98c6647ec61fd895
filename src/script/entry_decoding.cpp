#include "script/entry_decoding.h"

#include "script/text_scan.h"

namespace kolvar {

namespace {

// Each scan gives the number of values it read; the whole pattern was read
// when that is all of them.
int scanPair(const char* text, std::int32_t& first, std::int32_t& second) {
    return TextScan(text).integer(first).literal(',').integer(second).valuesRead();
}

int scanClockTime(const char* text, ClockTime& time) {
    return TextScan(text)
        .integer(time.hours, 2)
        .literal(':')
        .integer(time.minutes, 2)
        .literal(':')
        .integer(time.seconds, 2)
        .literal('.')
        .integer(time.millis, 3)
        .valuesRead();
}

template <std::size_t Capacity>
AttributeState stateOf(const FixedText<Capacity>& text, bool parsed) {
    if (text.empty()) return AttributeState::Absent;
    return parsed ? AttributeState::Parsed : AttributeState::Malformed;
}

}  // namespace

std::int32_t toMilliseconds(const ClockTime& time) {
    // Unsigned arithmetic wraps like the 32-bit signed product would,
    // without undefined behaviour.
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    const std::uint32_t ms = ((u(time.hours) * 60u + u(time.minutes)) * 60u + u(time.seconds)) * 1000u + u(time.millis);
    return static_cast<std::int32_t>(ms);
}

SettingsReport decodeSettings(ScriptSettings& settings) {
    scanPair(settings.defaultoffset.c_str(), settings.defaultX, settings.defaultY);
    const int sides = scanPair(settings.resolution.c_str(), settings.videoWidth, settings.videoHeight);
    return {stateOf(settings.resolution, sides == kOffsetValues)};  // a size is a pair, like an offset
}

EntryReport decodeEntry(const SubtitleEntry& entry, const ScriptSettings& settings, std::string_view scriptDir,
                        DecodedEntry& decoded) {
    EntryReport report;
    report.starttimeValues = scanClockTime(entry.starttime.c_str(), decoded.start);
    report.starttime = stateOf(entry.starttime, report.starttimeValues == kClockTimeValues);
    report.endtimeValues = scanClockTime(entry.endtime.c_str(), decoded.end);
    report.endtime = stateOf(entry.endtime, report.endtimeValues == kClockTimeValues);
    std::string_view name;
    const bool named = TextScan(entry.image.c_str()).word(name).ok();
    if (named) decoded.imageName.assign(name);
    report.image = stateOf(entry.image, named);
    report.offsetValues = scanPair(entry.offset.c_str(), decoded.x, decoded.y);
    report.offset = stateOf(entry.offset, report.offsetValues == kOffsetValues);
    if (entry.offset.empty()) {
        decoded.x = settings.defaultX;
        decoded.y = settings.defaultY;
    }
    decoded.forced = entry.view == "forced" ? 1 : 0;

    decoded.startMs = toMilliseconds(decoded.start);
    decoded.endMs = toMilliseconds(decoded.end);
    // A path beyond the field's capacity is cut; the cut path then names no
    // picture and the load fails like any wrong path.
    decoded.imagePath.assign(scriptDir);
    decoded.imagePath.append(decoded.imageName.view());
    return report;
}

}  // namespace kolvar
