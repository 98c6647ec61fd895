// libFuzzer harness for the BDN reader: any bytes as a BDN file. Reading
// never crashes or reads out of bounds; a failure says where; the events
// planned from a file that reads are in time order, none overlapping, each
// shown for at least one frame with one or two placed pictures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bdn/bdn_reader.h"
#include "bdn/events.h"
#include "fuzz_check.h"

namespace {

using namespace kolvar::bdn;

void checkPlan(const Document& document, const Format& format) {
    const EventPlan plan = planEvents(document, format);
    FUZZ_CHECK(plan.events.size() <= document.events.size());
    const TimedEvent* previous = nullptr;
    for (const TimedEvent& event : plan.events) {
        FUZZ_CHECK(event.number >= 1 && static_cast<std::size_t>(event.number) <= document.events.size());
        FUZZ_CHECK(event.startFrame >= 0 && event.endFrame > event.startFrame);
        FUZZ_CHECK(!event.pictures.empty() && event.pictures.size() <= kMaxPicturesPerEvent);
        FUZZ_CHECK(ticksOfFrame(event.endFrame, *format.rate) > ticksOfFrame(event.startFrame, *format.rate));
        if (previous != nullptr) FUZZ_CHECK(previous->endFrame <= event.startFrame);
        previous = &event;
    }
    // Every event left out is named by a warning line.
    std::size_t lines = 0;
    for (const char c : plan.warnings) lines += c == '\n';
    FUZZ_CHECK(lines >= document.events.size() - plan.events.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static_cast<void>(startsWithBdnRoot(text));
    Document document;
    const ReadResult result = parseBdn(text, document);
    if (result.status == ReadStatus::Malformed) {
        FUZZ_CHECK(result.line >= 1 && result.column >= 1 && !result.reason.empty());
        return 0;
    }
    if (result.status != ReadStatus::Read) return 0;
    const FormatResult decoded = decodeFormat(document);
    FUZZ_CHECK(decoded.format.has_value() == decoded.errors.empty());
    if (decoded.format) checkPlan(document, *decoded.format);
    return 0;
}
