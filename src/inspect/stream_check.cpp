// Walks the display sets in order, keeping what a decoder holds in each
// epoch, and checks every set against it.
#include <algorithm>
#include <string>

#include "inspect/clock.h"
#include "inspect/composition_check.h"
#include "inspect/epoch.h"
#include "inspect/inspection.h"
#include "inspect/object_assembly.h"
#include "inspect/stream_reader.h"
#include "inspect/subtitle_picture.h"
#include "pgs/decoding_model.h"
#include "pgs/rle_decoder.h"
#include "pgs/segment_layout.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

using namespace pgs;

// Display sets that share a habit worth one note for the whole stream,
// placed at the first of them.
class SetsToNote {
public:
    void count(const DisplaySet& set) {
        if (count_++ > 0) return;
        first_ = set.number;
        firstPts_ = set.pts;
    }
    // "1 display set", "2 display sets".
    std::string countText() const { return formatText("%zu display set%s", count_, count_ == 1 ? "" : "s"); }
    void addNote(Findings& findings, std::string text) const {
        if (count_ > 0) findings.addFor(first_, firstPts_, Severity::Note, std::move(text));
    }

private:
    std::size_t count_ = 0;
    std::size_t first_ = 0;
    std::uint32_t firstPts_ = 0;
};

class StreamChecker {
public:
    StreamChecker(const InspectOptions& options, Findings& findings, const PictureSink* pictures)
        : options_(options), findings_(findings), pictures_(pictures) {}

    DisplaySetRecord check(const DisplaySet& set) {
        findings_.enterDisplaySet(set.number, set.pts);
        DisplaySetRecord record = recordOf(set);
        checkTimeOrder(set);
        startEpoch(set);
        checkVideoSize(set);
        defineWindows(set);
        definePalettes(set, record);
        defineObjects(set);
        record.objects = checkComposition(set.composition, epoch_, video(set), findings_);
        checkDecodingBudget(set, record);
        noteCompositionNumber(set);
        if (pictures_ != nullptr) drawPicture(set, record);
        previous_ = &set;
        findings_.leaveDisplaySet();
        return record;
    }

    // Where the stream only differs from common practice.
    void addNotes() {
        numbersNotCounting_.addNote(findings_, formatText("composition numbers do not count up in %s (kolvar writes 0 "
                                                          "and 1 for every subtitle); players do not rely on them",
                                                          numbersNotCounting_.countText().c_str()));
        fullRangePalettes_.addNote(
            findings_, formatText("visible palette entries outside the limited range (Y 16-235, Cb and Cr 16-240) in "
                                  "%s: the palettes look full-range, as kolvar writes by default, which players show "
                                  "shifted; --colours kolvar draws them as written",
                                  fullRangePalettes_.countText().c_str()));
        if (epochStarts_ > 1 && epochStarts_ == shownEpochStarts_ && epochStarts_ == shown_)
            findings_.addFor(0, 0, Severity::Note,
                             formatText("every shown subtitle starts a new epoch (%zu epochs): players clear the whole "
                                        "plane for each, which the decoding-time figures include",
                                        epochStarts_));
    }

private:
    DisplaySetRecord recordOf(const DisplaySet& set) {
        DisplaySetRecord r;
        r.number = set.number;
        r.pts = set.pts;
        r.dts = set.dts;
        r.compositionNumber = set.composition.number;
        r.state = set.composition.state;
        r.paletteUpdateOnly = set.composition.paletteUpdateOnly;
        r.paletteId = set.composition.paletteId;
        r.windows = set.windows;
        r.byteCount = set.byteCount;
        return r;
    }

    Rect video(const DisplaySet& set) const {
        if (options_.videoWidth > 0) return {0, 0, options_.videoWidth, options_.videoHeight};
        return {0, 0, set.composition.videoWidth, set.composition.videoHeight};
    }

    void checkTimeOrder(const DisplaySet& set) {
        timeBackwards_ = false;
        if (set.dts > set.pts)
            findings_.warning(
                formatText("decoding time %s is after its presentation time", clockText(set.dts).c_str()));
        if (previous_ == nullptr) return;
        if (set.pts < previous_->pts) {
            findings_.error(formatText("time goes backwards: after display set %zu at %s", previous_->number,
                                       clockText(previous_->pts).c_str()));
            timeBackwards_ = true;
            return;
        }
        if (set.dts != 0 && set.dts < previous_->pts)
            findings_.error(
                formatText("overlaps display set %zu: decoding starts at %s, before that set is shown "
                           "at %s",
                           previous_->number, clockText(set.dts).c_str(), clockText(previous_->pts).c_str()));
    }

    void startEpoch(const DisplaySet& set) {
        const bool epochStart = set.composition.state == pgs::kStateEpochStart;
        if (epochStart) {
            epoch_ = Epoch{};
            ++epochStarts_;
            if (!set.composition.objects.empty()) ++shownEpochStarts_;
        } else if (previous_ == nullptr) {
            findings_.warning("the stream does not begin with an epoch start");
        }
        if (!set.composition.objects.empty()) ++shown_;
    }

    // Said once for each change of the composition's video size.
    void checkVideoSize(const DisplaySet& set) {
        const Composition& c = set.composition;
        const bool sameAsBefore = previous_ != nullptr && previous_->composition.videoWidth == c.videoWidth &&
                                  previous_->composition.videoHeight == c.videoHeight;
        if (options_.videoWidth > 0 && !sameAsBefore &&
            (c.videoWidth != options_.videoWidth || c.videoHeight != options_.videoHeight))
            findings_.warning(formatText("the composition is for a %ux%u video, not %dx%d", c.videoWidth, c.videoHeight,
                                         options_.videoWidth, options_.videoHeight));
    }

    void defineWindows(const DisplaySet& set) {
        const Rect screen = video(set);
        for (const WindowDefinition& w : set.windows) {
            if (!windowRect(w).inside(screen))
                findings_.error(formatText("window %u at %s reaches outside the %lldx%lld video", w.id,
                                           rectText(windowRect(w)).c_str(), static_cast<long long>(screen.width),
                                           static_cast<long long>(screen.height)));
            epoch_.windows[w.id] = w;
        }
        if (epoch_.windows.size() > kMaxWindowsPerEpoch && !set.windows.empty())
            findings_.error(formatText("%zu windows in the epoch, more than %zu", epoch_.windows.size(), kMaxWindowsPerEpoch));
    }

    void definePalettes(const DisplaySet& set, DisplaySetRecord& record) {
        for (const PaletteDefinition& p : set.palettes) {
            record.palettes.push_back({p.id, p.version, p.entries.size()});
            auto found = epoch_.palettes.find(p.id);
            if (found == epoch_.palettes.end()) {
                found = epoch_.palettes.emplace(p.id, PaletteState{}).first;
                if (epoch_.palettes.size() == kMaxPalettesPerEpoch + 1)
                    findings_.error(formatText("more than %zu palettes in the epoch", kMaxPalettesPerEpoch));
            } else if (found->second.version == p.version) {
                findings_.warning(formatText("palette %u is defined again with the same version %u", p.id, p.version));
            }
            found->second.version = p.version;
            for (const PaletteEntry& e : p.entries) {
                found->second.defined[e.id] = true;
                found->second.entries[e.id] = e;
            }
        }
        noteFullRange(set);
    }

    // Counts the sets whose palettes have visible entries outside the
    // limited range: the mark of a full-range palette.
    void noteFullRange(const DisplaySet& set) {
        const bool outside = std::any_of(set.palettes.begin(), set.palettes.end(), [](const PaletteDefinition& p) {
            return std::any_of(p.entries.begin(), p.entries.end(), [](const PaletteEntry& e) {
                return e.alpha != 0 && outsideLimitedRange(e.y, e.cr, e.cb);
            });
        });
        if (outside) fullRangePalettes_.count(set);
    }

    void defineObjects(const DisplaySet& set) {
        if (set.composition.paletteUpdateOnly && !set.fragments.empty())
            findings_.warning("a palette-only update carries object segments");
        const ObjectAssembly assembly(set, findings_);
        for (const AssembledObject& object : assembly.objects()) defineObject(object);
    }

    void defineObject(const AssembledObject& object) {
        const std::size_t coded = object.data.size() + pgs::kObjectSizeFieldsBytes;
        if (object.dataLength != coded)
            findings_.error(formatText("object %u: its data length says %u bytes, its segments carry %zu", object.id,
                                       object.dataLength, coded));
        if (static_cast<std::int64_t>(coded) > kCodedDataBufferBytes)
            findings_.error(formatText("object %u: %zu bytes of coded data, more than the %lld-byte buffer holds",
                                       object.id, coded, static_cast<long long>(kCodedDataBufferBytes)));
        auto found = epoch_.objects.find(object.id);
        if (found != epoch_.objects.end() && found->second.version == object.version)
            findings_.warning(
                formatText("object %u is defined again with the same version %u", object.id, object.version));
        if (found == epoch_.objects.end()) {
            found = epoch_.objects.emplace(object.id, ObjectState{}).first;
            if (epoch_.objects.size() == kMaxObjectsPerEpoch + 1)
                findings_.error(formatText("more than %zu objects in the epoch", kMaxObjectsPerEpoch));
        }
        ObjectState& state = found->second;
        epoch_.decodedPixels -= std::int64_t{state.width} * state.height;
        state.version = object.version;
        state.width = object.width;
        state.height = object.height;
        epoch_.decodedPixels += std::int64_t{state.width} * state.height;
        // An object beyond the buffer is not decoded: what the epoch holds
        // in memory stays within what a player holds.
        if (epoch_.decodedPixels > kDecodedObjectBufferSize) {
            findings_.error(formatText(
                "the epoch's objects take %lld pixels, more than the %lld-byte decoded "
                "object buffer",
                static_cast<long long>(epoch_.decodedPixels), static_cast<long long>(kDecodedObjectBufferSize)));
            std::vector<std::uint8_t>().swap(state.indices);
            state.used = {};
            state.decoded = false;
        } else {
            state.decoded = decodeObject(object, state);
        }
        state.readyTicks = model_.decodeObject(object.dts, object.width, object.height);
    }

    bool decodeObject(const AssembledObject& object, ObjectState& state) {
        if (object.width == 0 || object.height == 0 || object.width > kMaxObjectSide ||
            object.height > kMaxObjectSide) {
            findings_.error(formatText("object %u is %ux%u; width and height must be 1 to %d", object.id, object.width,
                                       object.height, static_cast<int>(kMaxObjectSide)));
            state.indices.clear();
            return false;
        }
        const RleDecoding result = decodeRle(object.data, object.width, object.height, state.indices);
        state.used = result.used;
        if (result.status == RleDecodeStatus::Decoded) return true;
        findings_.error(formatText("object %u (%ux%u): malformed run-length data: %s (line %lld, %lld pixels)",
                                   object.id, object.width, object.height, describeRleStatus(result.status),
                                   static_cast<long long>(result.line), static_cast<long long>(result.linePixels)));
        return false;
    }

    // Not for a set whose time went backwards: its budget says nothing new.
    void checkDecodingBudget(const DisplaySet& set, const DisplaySetRecord& record) {
        if (set.dts == 0 || set.dts > set.pts || timeBackwards_) return;
        const CompositionWork work = model_.compose(set.dts, clearingTicks(set), composedObjects(record));
        const std::int64_t budget = std::int64_t{set.pts} - set.dts;
        if (work.total() <= budget) return;
        const std::int64_t late = work.total() - budget;
        findings_.warning(
            formatText("decoding ends %lld ticks (%.2f ms) after the presentation time: it needs "
                       "%lld ticks from the DTS (late start %lld, clearing %lld, waiting for objects "
                       "%lld, writing windows %lld), the DTS leaves %lld",
                       static_cast<long long>(late), static_cast<double>(late) / kTicksPerMillisecond,
                       static_cast<long long>(work.total()), static_cast<long long>(work.lateStart),
                       static_cast<long long>(work.clearing), static_cast<long long>(work.waiting),
                       static_cast<long long>(work.writing), static_cast<long long>(budget)));
    }

    // Each defined object with its window, written once however many of
    // the set's objects it holds.
    std::vector<ComposedObject> composedObjects(const DisplaySetRecord& record) {
        std::vector<ComposedObject> composed;
        std::vector<std::uint8_t> written;
        for (const ShownObject& shown : record.objects) {
            if (!shown.known) continue;
            ComposedObject object{epoch_.objects[shown.id].readyTicks, 0};
            const auto window = epoch_.windows.find(shown.windowId);
            if (window != epoch_.windows.end() &&
                std::find(written.begin(), written.end(), shown.windowId) == written.end()) {
                written.push_back(shown.windowId);
                object.windowTicks = planeWriteTicks(window->second.width, window->second.height);
            }
            composed.push_back(object);
        }
        return composed;
    }

    // The whole plane at an epoch start, else the windows no object is
    // shown in.
    std::int64_t clearingTicks(const DisplaySet& set) {
        const Composition& c = set.composition;
        if (c.state == pgs::kStateEpochStart) return planeWriteTicks(video(set).width, video(set).height);
        std::int64_t ticks = 0;
        for (const auto& entry : epoch_.windows) {
            const std::uint8_t id = entry.first;
            const bool used = std::any_of(c.objects.begin(), c.objects.end(),
                                          [id](const CompositionObject& o) { return o.windowId == id; });
            if (!used) ticks += planeWriteTicks(entry.second.width, entry.second.height);
        }
        return ticks;
    }

    void noteCompositionNumber(const DisplaySet& set) {
        if (previous_ != nullptr &&
            set.composition.number != static_cast<std::uint16_t>(previous_->composition.number + 1))
            numbersNotCounting_.count(set);
    }

    // Every picture the screen shows: each shown set's, and a palette-only
    // update's (a step of a fade, a colour change) when it changes what is
    // on screen.
    void drawPicture(const DisplaySet& set, const DisplaySetRecord& record) {
        if (record.objects.empty()) {
            onScreen_ = {};
            return;
        }
        RgbaImage picture = composePicture(epoch_, set.composition.paletteId, set.composition.objects,
                                           conversionForVideo(options_.colours, video(set).height));
        if (record.paletteUpdateOnly && picture.width == onScreen_.width && picture.height == onScreen_.height &&
            picture.pixels == onScreen_.pixels)
            return;
        if (picture.width > 0) (*pictures_)(record, picture);
        onScreen_ = std::move(picture);
    }

    const InspectOptions& options_;
    Findings& findings_;
    const PictureSink* pictures_;
    Epoch epoch_;
    DecodingModel model_;
    const DisplaySet* previous_ = nullptr;
    RgbaImage onScreen_;  // the last picture drawn, while it is shown
    bool timeBackwards_ = false;
    std::size_t epochStarts_ = 0;
    std::size_t shownEpochStarts_ = 0;
    std::size_t shown_ = 0;
    SetsToNote numbersNotCounting_;
    SetsToNote fullRangePalettes_;
};

StreamSummary summarise(const std::vector<DisplaySetRecord>& sets, std::size_t streamBytes) {
    StreamSummary s;
    s.displaySets = sets.size();
    s.streamBytes = streamBytes;
    std::int64_t largestArea = -1;
    for (const DisplaySetRecord& r : sets) {
        s.lastPts = r.pts;
        if (!r.shown()) continue;
        if (s.shown++ == 0) s.firstPts = r.pts;
        if (r.forced()) ++s.forced;
        for (const ShownObject& o : r.objects) {
            const std::int64_t area = std::int64_t{o.width} * o.height;
            if (o.known && area > largestArea) {
                largestArea = area;
                s.largestWidth = o.width;
                s.largestHeight = o.height;
                s.largestDisplaySet = r.number;
            }
        }
    }
    return s;
}

}  // namespace

bool DisplaySetRecord::forced() const {
    return std::any_of(objects.begin(), objects.end(), [](const ShownObject& o) { return o.forced; });
}

Inspection inspectStream(std::span<const std::uint8_t> stream, const InspectOptions& options,
                         const PictureSink* pictures) {
    Inspection inspection;
    const std::vector<DisplaySet> sets = readDisplaySets(stream, inspection.findings);
    if (sets.empty()) inspection.findings.error("the stream holds no display set");
    StreamChecker checker(options, inspection.findings, pictures);
    for (const DisplaySet& set : sets) inspection.sets.push_back(checker.check(set));
    checker.addNotes();
    inspection.summary = summarise(inspection.sets, stream.size());
    return inspection;
}

}  // namespace kolvar::inspect
