/*
 * Turns a parsed BDN document's attribute texts into a checked format and a list of events ready
 * for the stream, with every problem collected as message lines. decodeFormat must succeed first,
 * because planEvents needs its Format to read time codes. planEvents then runs three steps in
 * order: timeEvent reads each event's frames and places its pictures, or skips it with a warning;
 * sortByStart puts the kept events in start order; trimOverlaps then cuts or drops events that
 * overlap. trimOverlaps relies on the sort, since it only compares each event with the one kept
 * before it.
 */
#include "bdn/events.h"

#include <algorithm>
#include <iterator>

namespace kolvar::bdn {

namespace {

// Compares by length first (std::equal with four iterators) and folds only ASCII A to Z, so "TRUE"
// and "True" match "true" but "true " does not.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool isTrue(std::string_view text) { return equalsIgnoringCase(text, "true"); }

// A whole number with an optional minus sign, within 32 bits.
std::optional<std::int32_t> readInteger(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Nine digits at most keep the value below 1,000,000,000, so the arithmetic below cannot pass
    // the 32-bit range; "-" alone and "" are both refused.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result.append(1, '"').append(text).append(1, '"');
    return result;
}

// How every warning about an event begins: its number and InTC.
std::string eventWarning(std::int32_t number, std::string_view inTc) {
    return "Warning: event " + std::to_string(number) + " (InTC " + quoted(inTc) + ")";
}

// Builds the words after "event N (InTC ...): " for a time code that failed to read; for a time
// code that did read, it returns an empty string.
std::string timeCodeProblem(std::string_view attribute, std::string_view text, TimeCodeStatus status,
                            const Format& format) {
    const std::string head = std::string(attribute) + " " + quoted(text);
    switch (status) {
        case TimeCodeStatus::Read: break;
        case TimeCodeStatus::Malformed: return head + " does not read as HH:MM:SS:FF";
        case TimeCodeStatus::FrameTooLarge:
            // For example, frame 30 at 29.97 is "at or above the 30 frames of a second", since the
            // nominal rate is the limit.
            return head + " counts a frame at or above the " + std::to_string(format.rate->nominal) +
                   " frames of a second";
        case TimeCodeStatus::DroppedLabel: return head + " names a frame that drop-frame counting skips";
    }
    return {};
}

// The event's pictures placed, or the reason they cannot be.
std::optional<std::string> placePictures(const Event& event, std::vector<PlacedPicture>& pictures) {
    // The returned text is appended straight after the event's prefix, which is why some reasons
    // start with a space and others with a colon.
    if (event.graphics.empty()) return std::string(" has no Graphic");
    if (event.graphics.size() > kMaxPicturesPerEvent)
        return " has " + std::to_string(event.graphics.size()) + " Graphic elements; a display set shows at most " +
               std::to_string(kMaxPicturesPerEvent);
    for (const Graphic& graphic : event.graphics) {
        if (graphic.fileName.empty()) return std::string(": a Graphic names no file");
        const auto x = readInteger(graphic.x);
        const auto y = readInteger(graphic.y);
        if (!x || !y)
            return ": Graphic " + quoted(graphic.fileName) + " has X " + quoted(graphic.x) + " and Y " +
                   quoted(graphic.y) + ", which do not read as a position";
        // Pictures are appended as they are read; if a later Graphic fails, the partly filled list
        // belongs to a TimedEvent that timeEvent then throws away.
        PlacedPicture& picture = pictures.emplace_back();
        picture.fileName = graphic.fileName;
        picture.x = *x;
        picture.y = *y;
        const auto width = readInteger(graphic.width);
        const auto height = readInteger(graphic.height);
        // A missing or unreadable Width or Height only leaves the declared size unset; it never
        // skips the event.
        if (width && height) picture.declaredSize = VideoSize{*width, *height};
    }
    return std::nullopt;
}

// The event with its frames and pictures, or a warning line.
std::optional<TimedEvent> timeEvent(const Event& event, const Format& format, std::string& warnings) {
    const TimeCodeRead in = readTimeCode(event.inTc, *format.rate, format.dropFrame);
    const TimeCodeRead out = readTimeCode(event.outTc, *format.rate, format.dropFrame);
    // Every skipped event gets one warning line, made of the shared prefix, the reason and "; the
    // event is skipped".
    const auto skip = [&](const std::string& why) {
        warnings += eventWarning(event.number, event.inTc) + why + "; the event is skipped\n";
        return std::nullopt;
    };
    if (in.status != TimeCodeStatus::Read) return skip(": " + timeCodeProblem("InTC", event.inTc, in.status, format));
    if (out.status != TimeCodeStatus::Read)
        return skip(": " + timeCodeProblem("OutTC", event.outTc, out.status, format));
    // An event must last at least one frame; equal InTC and OutTC is refused as well.
    if (out.frames <= in.frames) return skip(": OutTC " + quoted(event.outTc) + " is not after InTC");
    TimedEvent timed;
    if (const auto problem = placePictures(event, timed.pictures)) return skip(*problem);
    timed.number = event.number;
    timed.inTc = event.inTc;
    timed.startFrame = in.frames;
    timed.endFrame = out.frames;
    timed.forced = isTrue(event.forced);
    return timed;
}

std::string warningAbout(const TimedEvent& event) { return eventWarning(event.number, event.inTc); }

// Stable: events that start on the same frame keep their document order.
std::string sortByStart(std::vector<TimedEvent>& events) {
    // Finds only the first place where an event starts before the one before it, so a single
    // warning line stands for however many events are out of order.
    const auto later = std::adjacent_find(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return b.startFrame < a.startFrame;
    });
    if (later == events.end()) return {};
    // std::next(later) is the event that starts earlier. With events 3 (frame 500) and 4 (frame
    // 200) in that order, the message says event 4 starts before event 3.
    std::string warning = warningAbout(*std::next(later)) + " starts before event " +
                          std::to_string(later->number) + " that comes before it in the file; the events are " +
                          "sorted by InTC\n";
    // A stable sort keeps events that share a start frame in document order, which trimOverlaps
    // depends on to decide which of them is dropped.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.startFrame < b.startFrame; });
    return warning;
}

// Each event ends at the latest where the next one starts.
std::vector<TimedEvent> trimOverlaps(std::vector<TimedEvent> sorted, std::string& warnings) {
    std::vector<TimedEvent> kept;
    kept.reserve(sorted.size());
    for (TimedEvent& event : sorted) {
        // Only the last kept event is compared. It is enough because each kept event has already
        // been trimmed to end no later than the start of the event after it.
        if (!kept.empty() && kept.back().endFrame > event.startFrame) {
            TimedEvent& previous = kept.back();
            // The earlier one in document order is dropped and the later is kept. The event kept
            // before it was already trimmed to end at this same start frame, so nothing overlaps
            // after the pop.
            if (previous.startFrame == event.startFrame) {
                warnings += warningAbout(previous) + " starts on the same frame as event " +
                            std::to_string(event.number) + "; the event is skipped\n";
                kept.pop_back();
            } else {
                warnings += warningAbout(previous) + " ends after event " + std::to_string(event.number) +
                            " starts; it now ends there, at InTC " + quoted(event.inTc) + "\n";
                // Previous 100 to 200 and next starting at 150: previous now ends at 150. Its
                // start is strictly earlier, so it still lasts at least one frame.
                previous.endFrame = event.startFrame;
            }
        }
        kept.push_back(std::move(event));
    }
    return kept;
}

}  // namespace

FormatResult decodeFormat(const Document& document) {
    FormatResult result;
    const auto video = findVideoFormat(document.videoFormat);
    const FrameRate* rate = findFrameRate(document.frameRate);
    // Both VideoFormat and FrameRate are checked before returning, so one run reports both errors
    // at once.
    if (!video)
        result.errors += "Error: VideoFormat " + quoted(document.videoFormat) + " is not known; it can be " +
                         videoFormatNames() + "\n";
    if (rate == nullptr)
        result.errors += "Error: FrameRate " + quoted(document.frameRate) + " is not known; it can be " +
                         frameRateNames() + "\n";
    if (!video || rate == nullptr) return result;
    Format format{*video, rate, isTrue(document.dropFrame)};
    // DropFrame is turned off, with a warning, at rates that have no skipped labels, so later code
    // can trust dropFrame only where the rate counts drop frames.
    if (format.dropFrame && rate->droppedPerMinute == 0) {
        result.warnings += "Warning: DropFrame=" + quoted(document.dropFrame) + " has no meaning at " +
                           std::string(rate->name) + " frames a second; time codes count every frame\n";
        format.dropFrame = false;
    }
    result.format = format;
    return result;
}

EventPlan planEvents(const Document& document, const Format& format) {
    EventPlan plan;
    std::vector<TimedEvent> events;
    events.reserve(document.events.size());
    for (const Event& event : document.events)
        if (auto timed = timeEvent(event, format, plan.warnings)) events.push_back(std::move(*timed));
    plan.warnings += sortByStart(events);
    plan.events = trimOverlaps(std::move(events), plan.warnings);
    return plan;
}

}  // namespace kolvar::bdn
