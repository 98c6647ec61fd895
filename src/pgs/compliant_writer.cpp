#include "pgs/compliant_writer.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "pgs/compliant_plan.h"
#include "pgs/compliant_segments.h"
#include "pgs/decoding_model.h"

namespace kolvar {

namespace {

using compliant::Video;

// A subtitle no plan can show: pictures the caller should have brought
// within the limits, or more than the decoded-object buffer holds at once.
bool beyondLimits(const CompliantSubtitle& sub, Video video) {
    if (sub.objects.empty() || sub.objects.size() > pgs::kMaxCompositionObjects || sub.endTicks <= sub.startTicks)
        return true;
    std::int64_t pixels = 0;
    for (const CompliantObject& o : sub.objects) {
        const bool sides = o.width >= pgs::kMinObjectSide && o.width <= pgs::kMaxObjectSide &&
                           o.height >= pgs::kMinObjectSide && o.height <= pgs::kMaxObjectSide;
        const bool inVideo = o.x >= 0 && o.y >= 0 && o.x + o.width <= video.width && o.y + o.height <= video.height;
        const bool codeFits = o.code.size() + pgs::kObjectSizeFieldsBytes <= pgs::kCodedDataBufferSize;
        if (!sides || !inVideo || !codeFits) return true;
        pixels += std::int64_t{o.width} * o.height;
    }
    return pixels > pgs::kDecodedObjectBufferSize;
}

std::size_t codeBytes(const CompliantSubtitle& sub) {
    std::size_t bytes = 0;
    for (const CompliantObject& o : sub.objects) bytes += o.code.size();
    return bytes;
}

}  // namespace

struct CompliantWriter::State {
    compliant::StreamShape shape;
    compliant::StreamState stream;
    // The subtitles held back: they share a run of epochs.
    std::vector<CompliantSubtitle> held;
    std::vector<bool> refused;
    bool holdsShown = false;      // some held subtitle is not refused
    std::int64_t heldEnd = 0;     // the end of the last one
    std::size_t heldBytes = 0;
    std::size_t maxHeldBytes = CompliantWriter::kMaxHeldCodeBytes;
    // The subtitle that opens the run held now because the run before it
    // held the most code: what makes it later is that cut.
    std::optional<std::int32_t> cutBefore;
    std::uint16_t compositionNumber = 0;  // of the next set; counts on over the whole stream
    std::vector<ScheduleChange> changes;
    bool broken = false;  // the sink refused a write

    // Whether sub starts an epoch of its own: an epoch start that shows it
    // in windows of its own fits after the last held subtitle is cleared.
    // As many subtitles as can start epochs, since playback can only start
    // at one (after a seek, say). Should the run it opens take larger
    // windows, its epoch start may come a little later than asked.
    bool startsEpoch(const CompliantSubtitle& sub) const {
        if (!holdsShown) return false;
        return heldTooMuch(sub) || fitsOwnEpoch(sub);
    }
    bool heldTooMuch(const CompliantSubtitle& sub) const { return heldBytes + codeBytes(sub) > maxHeldBytes; }
    bool fitsOwnEpoch(const CompliantSubtitle& sub) const {
        return sub.startTicks - compliant::ownEpochStartWork(sub, shape.video) > heldEnd;
    }

    // A later showing of the subtitle after a cut is put down to the cut.
    void markCutChanges(std::size_t from) {
        if (!cutBefore) return;
        for (std::size_t k = from; k < changes.size(); ++k)
            if (changes[k].number == *cutBefore && changes[k].kind == ScheduleChangeKind::ShownLater)
                changes[k].afterHeldCodeCut = true;
        cutBefore.reset();
    }

    bool writeHeld(ByteSink& sink) {
        const std::span<const CompliantSubtitle> subtitles(held);
        const std::size_t changesBefore = changes.size();
        const std::vector<compliant::RunPart> parts = compliant::planRun(subtitles, refused, shape.video, stream, changes);
        markCutChanges(changesBefore);
        for (const compliant::RunPart& part : parts) {
            for (const compliant::PlannedSet& set : part.plan.sets) {
                if (broken) break;
                if (!compliant::writeSet(sink, set, compositionNumber, part.plan.windows, subtitles.subspan(part.first),
                                         shape)) {
                    broken = true;
                    break;
                }
                ++compositionNumber;
            }
        }
        held.clear();
        held.shrink_to_fit();
        refused.clear();
        holdsShown = false;
        heldBytes = 0;
        return !broken;
    }
};

CompliantWriter::CompliantWriter(std::int32_t videoWidth, std::int32_t videoHeight, PaletteColours colours,
                                 std::size_t maxHeldCodeBytes)
    : state_(std::make_unique<State>()) {
    state_->shape = {{videoWidth, videoHeight}, colours};
    state_->maxHeldBytes = maxHeldCodeBytes;
}

CompliantWriter::~CompliantWriter() = default;

bool CompliantWriter::add(CompliantSubtitle subtitle, ByteSink& stream) {
    State& s = *state_;
    if (s.broken) return false;
    const bool refused = beyondLimits(subtitle, s.shape.video);
    if (!refused && s.startsEpoch(subtitle)) {
        const bool cut = !s.fitsOwnEpoch(subtitle);
        if (!s.writeHeld(stream)) return false;
        if (cut) s.cutBefore = subtitle.number;
    }
    if (refused) {
        subtitle.objects.clear();  // only its number is reported
    } else {
        s.holdsShown = true;
        s.heldEnd = subtitle.endTicks;
        s.heldBytes += codeBytes(subtitle);
    }
    s.held.push_back(std::move(subtitle));
    s.refused.push_back(refused);
    return true;
}

bool CompliantWriter::finish(ByteSink& stream) {
    State& s = *state_;
    if (s.broken) return false;
    return s.writeHeld(stream);
}

std::vector<ScheduleChange> CompliantWriter::takeChanges() { return std::exchange(state_->changes, {}); }

}  // namespace kolvar
