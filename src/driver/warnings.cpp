/*
 * Builds the text of each warning the driver prints about a subtitle: attributes that were absent
 * or did not read, pictures skipped or placed outside the video, a start before the previous end,
 * and the skip count. entryWarnings joins the per-attribute checks in a fixed order, and each
 * check gives an empty string when there is nothing to say, so the joined text holds only the
 * lines that apply. The "kept from" wording depends on the subtitle number, because subtitle 1 has
 * no previous subtitle and its missing values stay 0.
 */
#include "driver/warnings.h"

#include <array>

#include "driver/subtitle_messages.h"
#include "platform/console.h"

namespace kolvar {

namespace {

// Ordered as written in h:mm:ss.mmm, so starting at index valuesRead names the parts from that one
// to the end.
constexpr std::array<std::string_view, kClockTimeValues> kTimeParts = {"hours", "minutes", "seconds",
                                                                       "milliseconds"};
constexpr std::array<std::string_view, kOffsetValues> kOffsetParts = {"x", "y"};

// "a", "a and b", "a, b and c" of the parts from `first` on.
template <std::size_t N>
std::string partsFrom(const std::array<std::string_view, N>& parts, int first) {
    std::string text;
    // With first 1 of the four time parts: "minutes", then ", seconds", then " and milliseconds"
    // as the last, giving "minutes, seconds and milliseconds"; a first of N gives an empty string.
    for (std::size_t i = static_cast<std::size_t>(first); i < N; ++i) {
        if (!text.empty()) text += i + 1 == N ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

// Where the values that a text did not give come from: the first subtitle
// has no previous one, and its values start at zero. A lone x or y is one
// value; hours, minutes and the rest are plural words.
std::string keptFrom(std::int32_t number, const std::string& parts) {
    // Only a lone "x" or "y" is one character long; even "milliseconds" alone takes the plural
    // verb.
    const bool single = parts.size() == 1;
    if (number == 1) return "its " + parts + (single ? " stays 0" : " stay 0");
    return "its " + parts + (single ? " is" : " are") + " kept from the previous subtitle";
}

// Only the Absent and Malformed states give text; any other state gives an empty string. `what`
// names the time in the absent message, `verb` says what the subtitle does in the malformed one,
// and `used` is the time applied.
std::string timeWarning(std::int32_t number, std::string_view attribute, std::string_view what,
                        std::string_view verb, AttributeState state, int valuesRead, const char* text,
                        const ClockTime& used) {
    const std::string time = clockTimeText(used);
    if (state == AttributeState::Absent) {
        // %.*s with an explicit length prints the string_views, which need not end in a null.
        return formatText("Warning: subtitle %d has no %.*s; it takes the %.*s %s%s\n", number,
                          static_cast<int>(attribute.size()), attribute.data(), static_cast<int>(what.size()),
                          what.data(), time.c_str(), number == 1 ? "" : " of the previous subtitle");
    }
    if (state == AttributeState::Malformed) {
        return formatText("Warning: subtitle %d %.*s \"%s\" does not read as h:mm:ss.mmm; %s, so it %.*s at %s\n",
                          number, static_cast<int>(attribute.size()), attribute.data(), text,
                          keptFrom(number, partsFrom(kTimeParts, valuesRead)).c_str(),
                          static_cast<int>(verb.size()), verb.data(), time.c_str());
    }
    return {};
}

std::string offsetWarning(std::int32_t number, const SubtitleEntry& entry, const EntryReport& report,
                          const DecodedEntry& decoded) {
    // Only a malformed offset is reported; an absent one gives no line here.
    if (report.offset != AttributeState::Malformed) return {};
    return formatText("Warning: subtitle %d offset \"%s\" does not read as x,y; %s, so it is placed at %d,%d\n",
                      number, entry.offset.c_str(),
                      keptFrom(number, partsFrom(kOffsetParts, report.offsetValues)).c_str(), decoded.x,
                      decoded.y);
}

std::string imageWarning(std::int32_t number, const SubtitleEntry& entry, const EntryReport& report,
                         const DecodedEntry& decoded) {
    std::string head;
    if (report.image == AttributeState::Absent) head = formatText("Warning: subtitle %d has no image", number);
    if (report.image == AttributeState::Malformed)
        head = formatText("Warning: subtitle %d image \"%s\" names no file", number, entry.image.c_str());
    if (head.empty()) return {};
    // An empty decoded name means no picture was carried over, so the subtitle has none.
    if (decoded.imageName.empty()) return head + "; there is no picture to show\n";
    return head + formatText("; it shows the picture of the previous subtitle, \"%s\"\n", decoded.imageName.c_str());
}

// Only "forced", exactly, forces a subtitle; "Forced" or "forced " do not.
std::string viewWarning(std::int32_t number, const SubtitleEntry& entry, const DecodedEntry& decoded) {
    // An empty view asks for nothing, and a forced result means the view was accepted; only other
    // text is reported.
    if (entry.view.empty() || decoded.forced != 0) return {};
    return formatText("Warning: subtitle %d view \"%s\" is not \"forced\" (lower case, nothing else), so the "
                      "subtitle is not forced\n",
                      number, entry.view.c_str());
}

std::string orderWarning(std::int32_t number, const DecodedEntry& decoded) {
    // Equal times warn too, since a subtitle that ends at its start lasts no time.
    if (decoded.endMs > decoded.startMs) return {};
    return formatText("Warning: subtitle %d ends at %s, not after its start at %s; players will show it for no "
                      "time or not at all\n",
                      number, clockTimeText(decoded.end).c_str(), clockTimeText(decoded.start).c_str());
}

}  // namespace

std::string entryWarnings(std::int32_t number, const SubtitleEntry& entry, const EntryReport& report,
                          const DecodedEntry& decoded) {
    // The lines come in this order: start, end, offset, image, view, then time order.
    return timeWarning(number, "starttime", "start time", "starts", report.starttime, report.starttimeValues,
                       entry.starttime.c_str(), decoded.start) +
           timeWarning(number, "endtime", "end time", "ends", report.endtime, report.endtimeValues,
                       entry.endtime.c_str(), decoded.end) +
           offsetWarning(number, entry, report, decoded) + imageWarning(number, entry, report, decoded) +
           viewWarning(number, entry, decoded) + orderWarning(number, decoded);
}

std::string_view pictureProblem(PngStatus status) {
    switch (status) {
        case PngStatus::Decoded: return "";
        case PngStatus::Unreadable: return "missing or unreadable";
        case PngStatus::NotPng: return "not a PNG";
        case PngStatus::TooDeep: return "16 bits per channel";
        case PngStatus::NoAlpha: return "no transparency information";
        case PngStatus::TooLarge: return "too large";
        case PngStatus::Corrupt: return "damaged";
        case PngStatus::OutOfMemory: return "out of memory";
    }
    // Reached only when status holds a value outside the named cases; it then reads as damaged.
    return "damaged";
}

std::string skippedPictureWarning(std::string_view imageName, PngStatus status) {
    const std::string_view problem = pictureProblem(status);
    return formatText("Warning: the png file \"%.*s\" was skipped: %.*s\n", static_cast<int>(imageName.size()),
                      imageName.data(), static_cast<int>(problem.size()), problem.data());
}

std::string placementWarning(std::int32_t number, const DecodedEntry& decoded, std::int32_t pictureWidth,
                             std::int32_t pictureHeight, const ScriptSettings& settings) {
    // Sums in 64 bits so that a large x plus the width cannot overflow; x 1800 with width 200
    // gives right 2000, past a 1920-wide video.
    const std::int64_t right = std::int64_t{decoded.x} + pictureWidth;
    const std::int64_t bottom = std::int64_t{decoded.y} + pictureHeight;
    if (decoded.x >= 0 && decoded.y >= 0 && right <= settings.videoWidth && bottom <= settings.videoHeight)
        return {};
    return formatText("Warning: subtitle %d: its %dx%d picture at %d,%d does not fit inside the %dx%d video; "
                      "players may cut it or refuse it\n",
                      number, pictureWidth, pictureHeight, decoded.x, decoded.y, settings.videoWidth,
                      settings.videoHeight);
}

std::string overlapWarning(std::int32_t number, const DecodedEntry& decoded, const IncludedSpan& previous) {
    // Number 0 means no subtitle was included yet; a start equal to the previous end gives no
    // warning.
    if (previous.number == 0 || decoded.startMs >= previous.endMs) return {};
    return formatText("Warning: subtitle %d starts at %s, before subtitle %d ends at %s; the stream's times go "
                      "backwards there: muxers report non-monotonous time stamps and players may remove a "
                      "subtitle early\n",
                      number, clockTimeText(decoded.start).c_str(), previous.number,
                      clockTimeText(previous.end).c_str());
}

std::string skippedCountWarning(std::int32_t skipped, std::int32_t total) {
    // No skipped subtitles means no line at all.
    if (skipped == 0) return {};
    return formatText("Warning: %d of %d subtitles were skipped\n", skipped, total);
}

}  // namespace kolvar
