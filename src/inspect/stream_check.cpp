// Walks the display sets in order, keeping what a decoder holds in each
// epoch, and checks every set against it.
#include <algorithm>
#include <string>

#include "inspect/clock.h"
#include "inspect/composition_check.h"
#include "inspect/epoch.h"
#include "inspect/inspection.h"
#include "inspect/object_assembly.h"
#include "inspect/rules.h"
#include "inspect/stream_reader.h"
#include "inspect/subtitle_picture.h"
#include "inspect/timing_check.h"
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
    // Only the first counted set's number and PTS are kept, and later sets only raise the count.
    void count(const DisplaySet& set) {
        if (count_++ > 0) return;
        first_ = set.number;
        firstPts_ = set.pts;
    }
    // "1 display set", "2 display sets".
    std::string countText() const { return formatText("%zu display set%s", count_, count_ == 1 ? "" : "s"); }
    // Nothing is added when no set was counted. The note is tied to the first such set, not to the
    // stream as a whole.
    void addNote(Findings& findings, std::string text) const {
        if (count_ > 0) findings.addFor(first_, firstPts_, Severity::Note, std::move(text));
    }

private:
    std::size_t count_ = 0;
    std::size_t first_ = 0;
    std::uint32_t firstPts_ = 0;
};

// Checks one stream's display sets one after another. check must be called in stream order,
// because epoch_, model_, timing_ and previous_ carry what earlier sets left, and addNotes must
// follow the last set. previous_ points at the caller's DisplaySet, so the sets must outlive each
// call after theirs.
class StreamChecker {
public:
    StreamChecker(const InspectOptions& options, Findings& findings, const PictureSink* pictures)
        : options_(options), findings_(findings), pictures_(pictures), timing_(findings) {}

    DisplaySetRecord check(const DisplaySet& set) {
        // Every finding added until leaveDisplaySet is made while this set's number and PTS are
        // entered.
        findings_.enterDisplaySet(set.number, set.pts);
        DisplaySetRecord record = recordOf(set);
        timing_.enter(set);
        // The decoder starts again from a set that goes back in time.
        if (timing_.goesBack()) model_ = DecodingModel{};
        // startEpoch comes first so that an epoch start empties epoch_ before this set's windows,
        // palettes and objects are stored in it. Objects are defined before the composition is
        // checked so that it can see them.
        startEpoch(set);
        checkVideoSize(set);
        defineWindows(set);
        definePalettes(set, record);
        defineObjects(set);
        record.objects = checkComposition(set.composition, epoch_, video(set), findings_);
        // setWork reads and then clears definedHere_, so it must run after defineObjects and only
        // once per set.
        const SetWork work = setWork(set);
        const bool timed = timing_.check(set, work);
        // The decoding budget is checked only for sets whose timing timing_.check accepted.
        if (timed) checkDecodingBudget(set, record, work);
        noteCompositionNumber(set);
        if (pictures_ != nullptr) drawPicture(set, record);
        // previous_ moves only at the end, so every check above compares against the set before.
        previous_ = &set;
        findings_.leaveDisplaySet();
        return record;
    }

    // Where the stream only differs from common practice.
    void addNotes() {
        numbersNotCounting_.addNote(findings_, formatText("composition numbers do not count up in %s (kolvar writes 0 "
                                                          "and 1 for every subtitle); players do not rely on them",
                                                          numbersNotCounting_.countText().c_str()));
        // Example: 20 epoch starts that all show objects, plus 20 clearing sets without objects,
        // give shown_ 20 and the note. A single epoch start, or one that shows nothing, gives no
        // note.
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
        // A video size given in the options overrides whatever each composition states.
        if (options_.videoWidth > 0) return {0, 0, options_.videoWidth, options_.videoHeight};
        return {0, 0, set.composition.videoWidth, set.composition.videoHeight};
    }

    void startEpoch(const DisplaySet& set) {
        const bool epochStart = set.composition.state == pgs::kStateEpochStart;
        if (epochStart) {
            // An epoch start drops every window, palette and object held so far.
            epoch_ = Epoch{};
            ++epochStarts_;
            if (!set.composition.objects.empty()) ++shownEpochStarts_;
        } else if (previous_ == nullptr) {
            // Only the first set of the stream can lack a previous set, so this warning appears at
            // most once.
            findings_.warning("the stream does not begin with an epoch start");
        }
        if (!set.composition.objects.empty()) ++shown_;
    }

    // Said once for each change of the composition's video size.
    void checkVideoSize(const DisplaySet& set) {
        const Composition& c = set.composition;
        // The warning is given for the first set and then only when the composition's size
        // changes. A stream that stays at one wrong size is therefore warned once.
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
            // Rect holds 64-bit fields, so x + width cannot overflow even for the largest 16-bit
            // values.
            if (!windowRect(w).inside(screen))
                findings_.breaks(Severity::Error, rule::kWindowLimits,
                                 formatText("window %u at %s reaches outside the %lldx%lld video", w.id,
                                            rectText(windowRect(w)).c_str(), static_cast<long long>(screen.width),
                                            static_cast<long long>(screen.height)));
            // The window is compared with its earlier definition before it is replaced.
            checkWindowUnchanged(set, w);
            epoch_.windows[w.id] = w;
        }
        // The count is checked only in sets that define windows, so a set that defines none does
        // not repeat the finding.
        if (epoch_.windows.size() > kMaxWindowsPerEpoch && !set.windows.empty())
            findings_.breaks(Severity::Error, rule::kWindowLimits,
                             formatText("%zu windows in the epoch, more than %zu", epoch_.windows.size(),
                                        kMaxWindowsPerEpoch));
        if (!set.windows.empty()) checkWindowsApart();
    }

    // Windows are defined once in an epoch; a later set may repeat them.
    void checkWindowUnchanged(const DisplaySet& set, const WindowDefinition& w) {
        // At an epoch start epoch_ was just emptied, so every window there is a first definition.
        if (set.composition.state == pgs::kStateEpochStart) return;
        const auto found = epoch_.windows.find(w.id);
        const bool same = found != epoch_.windows.end() && found->second.x == w.x && found->second.y == w.y &&
                          found->second.width == w.width && found->second.height == w.height;
        // Outside an epoch start, a window id seen for the first time is also reported, because it
        // was not found.
        if (!same)
            findings_.breaks(Severity::Error, rule::kWindowsFixed,
                             formatText("window %u is defined as %s within the epoch; an epoch's windows are "
                                        "defined once and never change",
                                        w.id, rectText(windowRect(w)).c_str()));
    }

    void checkWindowsApart() {
        // b starts after a, so each pair of windows is tested once.
        for (auto a = epoch_.windows.begin(); a != epoch_.windows.end(); ++a)
            for (auto b = std::next(a); b != epoch_.windows.end(); ++b)
                if (windowRect(a->second).overlaps(windowRect(b->second)))
                    findings_.breaks(Severity::Error, rule::kWindowLimits,
                                     formatText("windows %u at %s and %u at %s overlap", a->first,
                                                rectText(windowRect(a->second)).c_str(), b->first,
                                                rectText(windowRect(b->second)).c_str()));
    }

    void definePalettes(const DisplaySet& set, DisplaySetRecord& record) {
        for (const PaletteDefinition& p : set.palettes) {
            record.palettes.push_back({p.id, p.version, p.entries.size()});
            auto found = epoch_.palettes.find(p.id);
            if (found == epoch_.palettes.end()) {
                found = epoch_.palettes.emplace(p.id, PaletteState{}).first;
                // The test is for equality with the limit + 1, so it fires once per epoch, when
                // the first palette beyond the limit appears.
                if (epoch_.palettes.size() == kMaxPalettesPerEpoch + 1)
                    findings_.breaks(Severity::Error, rule::kEpochLimits,
                                     formatText("more than %zu palettes in the epoch", kMaxPalettesPerEpoch));
            } else if (found->second.version == p.version) {
                // Defining a palette again with the same version is a warning.
                findings_.breaks(Severity::Warning, rule::kPaletteVersion,
                                 formatText("palette %u is defined again with the same version %u", p.id, p.version));
            } else if (p.version != static_cast<std::uint8_t>(found->second.version + 1)) {
                findings_.breaks(Severity::Warning, rule::kPaletteVersion,
                                 formatText("palette %u is defined again with version %u, not %u", p.id, p.version,
                                            static_cast<std::uint8_t>(found->second.version + 1)));
            }
            // The new version is stored even after a warning, so the next definition is compared
            // with this one.
            found->second.version = p.version;
            for (const PaletteEntry& e : p.entries) {
                // Entries merge into the palette: entries this definition leaves out keep their
                // earlier values.
                found->second.defined[e.id] = true;
                found->second.entries[e.id] = e;
            }
        }
        checkLimitedRange(set);
    }

    // Visible entries outside the limited range: the mark of a full-range
    // palette, which players show shifted.
    void checkLimitedRange(const DisplaySet& set) {
        for (const PaletteDefinition& p : set.palettes) {
            // Only entries with nonzero alpha count, because a transparent entry shows no colour.
            const auto outside = std::count_if(p.entries.begin(), p.entries.end(), [](const PaletteEntry& e) {
                return e.alpha != 0 && outsideLimitedRange(e.y, e.cr, e.cb);
            });
            if (outside > 0)
                findings_.breaks(Severity::Warning, rule::kLimitedRange,
                                 formatText("palette %u has %lld visible entr%s outside the limited range (Y 16-235, "
                                            "Cb and Cr 16-240): full-range colours, which players show shifted; "
                                            "--colours kolvar draws them as written",
                                            p.id, static_cast<long long>(outside), outside == 1 ? "y" : "ies"));
        }
    }

    void defineObjects(const DisplaySet& set) {
        // This case is a plain warning, and the objects are still assembled and defined below.
        if (set.composition.paletteUpdateOnly && !set.fragments.empty())
            findings_.warning("a palette-only update carries object segments");
        const ObjectAssembly assembly(set, findings_);
        for (const AssembledObject& object : assembly.objects()) defineObject(object);
    }

    void defineObject(const AssembledObject& object) {
        // The segments' data plus the size fields must equal the object's stated data length.
        const std::size_t coded = object.data.size() + pgs::kObjectSizeFieldsBytes;
        if (object.dataLength != coded)
            findings_.error(formatText("object %u: its data length says %u bytes, its segments carry %zu", object.id,
                                       object.dataLength, coded));
        if (static_cast<std::int64_t>(coded) > kCodedDataBufferBytes)
            findings_.breaks(Severity::Error, rule::kCodedDataBuffer,
                             formatText("object %u: %zu bytes of coded data, more than the %lld-byte buffer holds",
                                        object.id, coded, static_cast<long long>(kCodedDataBufferBytes)));
        auto found = epoch_.objects.find(object.id);
        // The version is checked only when an object with this id was already held in the epoch.
        if (found != epoch_.objects.end()) checkObjectVersion(object, found->second);
        if (found == epoch_.objects.end()) {
            found = epoch_.objects.emplace(object.id, ObjectState{}).first;
            // The test is for equality, so it is said once per epoch, as with palettes.
            if (epoch_.objects.size() == kMaxObjectsPerEpoch + 1)
                findings_.breaks(Severity::Error, rule::kEpochLimits,
                                 formatText("more than %zu objects in the epoch", kMaxObjectsPerEpoch));
        }
        // setWork uses these decode ticks for the objects this set defines.
        definedHere_.push_back({object.id, objectDecodeTicks(object.width, object.height)});
        ObjectState& state = found->second;
        // The old area comes off before the new one goes on, and a new state counts 0. Example:
        // object 1 redefined from 1000x200 to 800x100 removes 200000 pixels and adds 80000.
        epoch_.decodedPixels -= std::int64_t{state.width} * state.height;
        state.version = object.version;
        state.width = object.width;
        state.height = object.height;
        epoch_.decodedPixels += std::int64_t{state.width} * state.height;
        // An object beyond the buffer is not decoded: what the epoch holds
        // in memory stays within what a player holds.
        if (epoch_.decodedPixels > kDecodedObjectBufferSize) {
            findings_.breaks(Severity::Error, rule::kEpochLimits, formatText(
                "the epoch's objects take %lld pixels, more than the %lld-byte decoded "
                "object buffer",
                static_cast<long long>(epoch_.decodedPixels), static_cast<long long>(kDecodedObjectBufferSize)));
            // Swapping with an empty vector releases the memory, which clear would keep.
            std::vector<std::uint8_t>().swap(state.indices);
            state.used = {};
            state.decoded = false;
        } else {
            // The coded data is kept so that a later redefinition can be compared with it by
            // checkObjectVersion.
            state.decoded = decodeObject(object, state);
            state.data.assign(object.data.begin(), object.data.end());
        }
        // The decoding model schedules the object from its DTS, whether or not its run-length data
        // decoded here.
        state.readyTicks = model_.decodeObject(timing_.unwrapped(object.dts), object.width, object.height);
    }

    // An object redefined with new content carries its version + 1.
    void checkObjectVersion(const AssembledObject& object, const ObjectState& state) {
        // The content counts as the same when the width, height and coded bytes are all equal.
        const bool sameContent = state.width == object.width && state.height == object.height &&
                                 std::equal(state.data.begin(), state.data.end(), object.data.begin(),
                                            object.data.end());
        if (state.version == object.version && !sameContent)
            findings_.breaks(Severity::Warning, rule::kObjectVersion,
                             formatText("object %u is defined again with new content and the same version %u",
                                        object.id, object.version));
        else if (state.version != object.version && object.version != static_cast<std::uint8_t>(state.version + 1))
            findings_.breaks(Severity::Warning, rule::kObjectVersion,
                             formatText("object %u is defined again with version %u, not %u", object.id,
                                        object.version, static_cast<std::uint8_t>(state.version + 1)));
    }

    bool decodeObject(const AssembledObject& object, ObjectState& state) {
        // A small object is only warned about. A zero side is left to the next test, which makes
        // it an error.
        if (object.width > 0 && object.height > 0 && (object.width < kMinObjectSide || object.height < kMinObjectSide))
            findings_.breaks(Severity::Warning, rule::kObjectSize,
                             formatText("object %u is %ux%u, less than %d pixels on a side", object.id, object.width,
                                        object.height, static_cast<int>(kMinObjectSide)));
        // An object with a zero side or a side above the maximum is not decoded, and its indices
        // are emptied.
        if (object.width == 0 || object.height == 0 || object.width > kMaxObjectSide ||
            object.height > kMaxObjectSide) {
            findings_.breaks(Severity::Error, rule::kObjectSize, formatText("object %u is %ux%u; width and height must be 1 to %d", object.id, object.width,
                                       object.height, static_cast<int>(kMaxObjectSide)));
            state.indices.clear();
            return false;
        }
        const RleDecoding result = decodeRle(object.data, object.width, object.height, state.indices);
        // The used entries are kept even when decoding fails part way.
        state.used = result.used;
        if (result.status == RleDecodeStatus::Decoded) return true;
        findings_.error(formatText("object %u (%ux%u): malformed run-length data: %s (line %lld, %lld pixels)",
                                   object.id, object.width, object.height, describeRleStatus(result.status),
                                   static_cast<long long>(result.line), static_cast<long long>(result.linePixels)));
        return false;
    }

    // The set's work D from what its epoch holds: the objects it defines
    // are decoded, the others are held.
    SetWork setWork(const DisplaySet& set) {
        SetWork work;
        // At an epoch start the work includes clearing the whole plane.
        work.epochStart = set.composition.state == pgs::kStateEpochStart;
        work.planeClearTicks = planeWriteTicks(video(set).width, video(set).height);
        std::vector<WorkWindow> windows;
        // Every window the epoch holds is included, not only the ones this set defines.
        for (const auto& [id, w] : epoch_.windows) windows.push_back({id, planeWriteTicks(w.width, w.height)});
        std::vector<WorkObject> objects;
        for (const CompositionObject& o : set.composition.objects) {
            const auto defined = std::find_if(definedHere_.begin(), definedHere_.end(),
                                              [&o](const DefinedObject& d) { return d.id == o.objectId; });
            // An object this set does not define is already decoded and costs 0 decode ticks here.
            objects.push_back({o.windowId, defined == definedHere_.end() ? 0 : defined->decodeTicks});
        }
        work.windowsWriteTicks = windowsWriteTicks(windows);
        work.work = displaySetWorkTicks(work.epochStart, work.planeClearTicks, windows, objects);
        // Cleared here so that the next set starts with no defined objects.
        definedHere_.clear();
        return work;
    }

    // The decoder working through the stream in turn: said only where the
    // set's own work fits its DTS, so that one shortfall is said once.
    void checkDecodingBudget(const DisplaySet& set, const DisplaySetRecord& record, const SetWork& setWork) {
        // The model carries the queue of earlier sets, so lateness here can come from work left
        // over from before.
        const CompositionWork work =
            model_.compose(timing_.unwrapped(set.dts), clearingTicks(set), composedObjects(record));
        // The budget is the time from DTS to PTS, in ticks.
        const std::int64_t budget = ticksSince(set.pts, set.dts);
        // A finding is made only when the whole queue runs late while the set's own work fits. A
        // set too slow by itself was already reported by the timing check.
        if (work.total() <= budget || setWork.work > budget) return;
        const std::int64_t late = work.total() - budget;
        findings_.breaks(
            Severity::Warning, rule::kDecoderBusy,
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
            // windowTicks stays 0 unless this object is the first to be written into its window.
            ComposedObject object{epoch_.objects[shown.id].readyTicks, 0};
            const auto window = epoch_.windows.find(shown.windowId);
            // Example: two objects in window 2 give the first the window's write ticks and the
            // second 0.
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
        // An epoch start clears the whole video plane.
        if (c.state == pgs::kStateEpochStart) return planeWriteTicks(video(set).width, video(set).height);
        std::int64_t ticks = 0;
        for (const auto& entry : epoch_.windows) {
            const std::uint8_t id = entry.first;
            const bool used = std::any_of(c.objects.begin(), c.objects.end(),
                                          [id](const CompositionObject& o) { return o.windowId == id; });
            // A window that holds no object of this composition is cleared by writing the whole
            // window.
            if (!used) ticks += planeWriteTicks(entry.second.width, entry.second.height);
        }
        return ticks;
    }

    void noteCompositionNumber(const DisplaySet& set) {
        // The expected number wraps at 16 bits, so after 65535 it is 0.
        const auto expected = static_cast<std::uint16_t>(previous_ == nullptr ? 0 : previous_->composition.number + 1);
        // An epoch start may begin its own numbering without a warning. It still counts toward the
        // stream note below, which counts any set that does not follow on by one.
        if (previous_ != nullptr && set.composition.state != pgs::kStateEpochStart &&
            set.composition.number != expected)
            findings_.breaks(Severity::Warning, rule::kCompositionNumber,
                             formatText("composition number %u follows %u within the epoch; it counts up by one per "
                                        "display set",
                                        set.composition.number, previous_->composition.number));
        if (previous_ != nullptr && set.composition.number != expected) numbersNotCounting_.count(set);
    }

    // Every picture the screen shows: each shown set's, and a palette-only
    // update's (a step of a fade, a colour change) when it changes what is
    // on screen.
    void drawPicture(const DisplaySet& set, const DisplaySetRecord& record) {
        // A set with no objects blanks the screen, so the next palette-only update is compared
        // with nothing.
        if (record.objects.empty()) {
            onScreen_ = {};
            return;
        }
        RgbaImage picture = composePicture(epoch_, set.composition.paletteId, set.composition.objects,
                                           conversionForVideo(options_.colours, video(set).height));
        // A palette-only update that leaves every pixel as it was draws nothing new.
        if (record.paletteUpdateOnly && picture.width == onScreen_.width && picture.height == onScreen_.height &&
            picture.pixels == onScreen_.pixels)
            return;
        // An empty picture is not passed to the sink, but it is still stored as what is on screen.
        if (picture.width > 0) (*pictures_)(record, picture);
        onScreen_ = std::move(picture);
    }

    const InspectOptions& options_;
    Findings& findings_;
    const PictureSink* pictures_;
    Epoch epoch_;
    DecodingModel model_;
    TimingCheck timing_;
    // Objects the set being checked defines, with their decoding time.
    struct DefinedObject {
        std::uint16_t id = 0;
        std::int64_t decodeTicks = 0;
    };
    std::vector<DefinedObject> definedHere_;
    const DisplaySet* previous_ = nullptr;
    RgbaImage onScreen_;  // the last picture drawn, while it is shown
    std::size_t epochStarts_ = 0;
    std::size_t shownEpochStarts_ = 0;
    std::size_t shown_ = 0;
    SetsToNote numbersNotCounting_;
};

StreamSummary summarise(const std::vector<DisplaySetRecord>& sets, std::size_t streamBytes) {
    StreamSummary s;
    s.displaySets = sets.size();
    s.streamBytes = streamBytes;
    // Starting at -1 lets even a known object of area 0 be recorded, and on equal areas the first
    // one is kept.
    std::int64_t largestArea = -1;
    for (const DisplaySetRecord& r : sets) {
        // lastPts follows every set, shown or not, while firstPts is only for the first shown set.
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
    // An empty stream is reported, but the checker, notes and summary still run, giving an
    // inspection with no sets.
    if (sets.empty()) inspection.findings.error("the stream holds no display set");
    StreamChecker checker(options, inspection.findings, pictures);
    // sets lives until the end of this function, so the checker's previous_ stays valid for every
    // call.
    for (const DisplaySet& set : sets) inspection.sets.push_back(checker.check(set));
    checker.addNotes();
    inspection.summary = summarise(inspection.sets, stream.size());
    return inspection;
}

}  // namespace kolvar::inspect
