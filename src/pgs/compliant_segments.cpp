/*
 * Turns one planned display set into PGS segments, and predicts how those segments drain from the
 * decoder's coded-data buffer. drainsOf lists each segment's whole size with the DTS at which it
 * leaves the buffer, and feedSet replays that list against a CodedDataFeed. SetWriter writes the
 * same segments in the same order with the same running time: composition, windows at an epoch
 * start, the palette when the set defines one, each object's fragments, then the end segment. A
 * change to the segment layout in one path must be made in the other, or the feed checks no longer
 * match the bytes written.
 */
#include "pgs/compliant_segments.h"

#include <algorithm>
#include <array>

#include "pgs/pgs.h"
#include "pgs/segment_fields.h"
#include "pgs/segment_layout.h"

namespace kolvar::compliant {

namespace {

// Decoders ignore the frame rate code; 0x10 is the one disc streams of
// 23.976 Hz films carry.
constexpr std::uint32_t kFrameRate = 0x10;

// Fully transparent video black: what entry 255 shows in every palette.
constexpr YCrCb kTransparentBlack{16, 128, 128};

// The code each object segment carries: as much as its 16-bit size field
// allows after the fragment's head.
constexpr std::size_t kFirstFragmentCode = pgs::kMaxPayloadSize - pgs::kObjectFirstHeadSize;
constexpr std::size_t kLaterFragmentCode = pgs::kMaxPayloadSize - pgs::kObjectLaterHeadSize;

// Entry 255 is defined as transparent in every palette that leaves it
// free, whether the pictures use it or not: FFmpeg keeps stale entries, so
// an undefined one could show an earlier palette's colour.
bool definesTransparentEntry(const Palette& palette) { return palette.count <= kTransparentIndex; }

// The entry count is the palette's own colours clamped to 0..kMaxPaletteColours, plus one for the
// transparent entry when the count leaves it free; a palette of 4 colours writes 5 entries.
std::size_t paletteEntries(const Palette& palette) {
    const auto own = static_cast<std::size_t>(std::clamp(palette.count, 0, kMaxPaletteColours));
    return own + (definesTransparentEntry(palette) ? 1 : 0);
}

const CompliantObject& objectOf(const DefinedObject& d, std::span<const CompliantSubtitle> subtitles) {
    return subtitles[d.subtitle].objects[d.object];
}

// The size of each object segment's payload, first fragment first.
template <typename Use>
void forEachFragment(std::size_t codeBytes, Use use) {
    // The first fragment is always reported, even for empty code as (0, 0). For code one byte
    // longer than kFirstFragmentCode, this gives (0, kFirstFragmentCode) and then
    // (kFirstFragmentCode, kFirstFragmentCode + 1).
    std::size_t offset = 0;
    std::size_t end = std::min(codeBytes, kFirstFragmentCode);
    use(offset, end);
    for (offset = end; offset < codeBytes; offset = end) {
        end = std::min(codeBytes, offset + kLaterFragmentCode);
        use(offset, end);
    }
}

// An empty placement list leaves only the head, which is the size of a set that clears the screen.
std::size_t compositionBytes(const PlannedSet& set) {
    return pgs::kCompositionHeadSize + set.placed.size() * pgs::kCompositionObjectSize;
}

std::size_t windowBytes(std::size_t windowCount) { return pgs::kWindowCountSize + windowCount * pgs::kWindowSize; }

// The times of a set's segments, as careful writers lay them out: the
// composition's DTS starts a running time; each object decodes from it
// and moves it on by its decoding.
struct ObjectTimes {
    // The time the object starts decoding, at which its fragments leave the buffer.
    std::int64_t dts = 0;
    // dts plus the object's decodeTicks: when its decoding is done.
    std::int64_t pts = 0;
};

}  // namespace

void drainsOf(const PlannedSet& set, std::span<const CompliantSubtitle> subtitles, std::size_t windowCount,
              std::vector<Drain>& out) {
    // The vector is cleared first, so a caller can reuse one across sets.
    out.clear();
    const auto whole = [](std::size_t payload) { return static_cast<std::int64_t>(pgs::kHeaderSize + payload); };
    // The composition, the windows and the palette all leave the buffer at the set's DTS. The
    // objects follow one after another.
    out.push_back({set.dts, whole(compositionBytes(set))});
    if (set.epochStart) out.push_back({set.dts, whole(windowBytes(windowCount))});
    if (set.definesPalette)
        out.push_back({set.dts, whole(pgs::kPaletteHeadSize +
                                      paletteEntries(subtitles[set.paletteSubtitle].palette) * pgs::kPaletteEntrySize)});
    // With a DTS of 1000 and objects decoding for 300 and 200 ticks, the first object's fragments
    // drain at 1000 and the second's at 1300. The end segment drains at 1500.
    std::int64_t running = set.dts;
    for (const DefinedObject& d : set.defined) {
        forEachFragment(objectOf(d, subtitles).code.size(), [&](std::size_t offset, std::size_t end) {
            const std::size_t head = offset == 0 ? pgs::kObjectFirstHeadSize : pgs::kObjectLaterHeadSize;
            out.push_back({running, whole(head + end - offset)});
        });
        running += d.decodeTicks;
    }
    // The end segment carries only its header.
    out.push_back({running, whole(0)});
}

FeedResult feedSet(pgs::CodedDataFeed& feed, const PlannedSet& set, std::span<const CompliantSubtitle> subtitles,
                   std::size_t windowCount) {
    std::vector<Drain> drains;
    drainsOf(set, subtitles, windowCount, drains);
    FeedResult result;
    // This is taken before any of the set's drains, so it describes the buffer the set arrives at.
    result.fullAtStart = feed.fullAt(set.dts);
    for (const Drain& d : drains) {
        // The first drain that does not fit stops the feed; shortBytes tells how far it fell
        // short, and later drains are not tried.
        if (!feed.drain(d.dts, d.bytes)) {
            result.fed = false;
            result.shortBytes = feed.shortBytes();
            return result;
        }
    }
    return result;
}

namespace {

using pgs::Segment;

// Each segment buffer is sized for the largest payload its type can carry.
constexpr std::size_t kMaxPlaced = pgs::kMaxCompositionObjects;
using CompositionSegment = Segment<pgs::kCompositionHeadSize + kMaxPlaced * pgs::kCompositionObjectSize>;
using WindowSegment = Segment<pgs::kWindowCountSize + pgs::kMaxWindowsPerEpoch * pgs::kWindowSize>;
using PaletteSegment = Segment<pgs::kPaletteHeadSize + kMaxPaletteColours * pgs::kPaletteEntrySize>;
using ObjectHead = Segment<pgs::kObjectFirstHeadSize>;

// Positions and sizes as their 16-bit fields carry them.
std::uint32_t field(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t field(std::size_t value) { return static_cast<std::uint32_t>(value); }

class SetWriter {
public:
    SetWriter(ByteSink& sink, const PlannedSet& set, const EpochWindows& windows,
              std::span<const CompliantSubtitle> subtitles, const StreamShape& shape)
        : sink_(sink), set_(set), windows_(windows), subtitles_(subtitles), shape_(shape) {}

    // Any failed write stops the set at once. Segments already written stay in the sink.
    bool write(std::uint16_t compositionNumber) {
        if (!composition(compositionNumber)) return false;
        if (set_.epochStart && !windowDefinition()) return false;
        if (set_.definesPalette && !palette()) return false;
        std::int64_t running = set_.dts;
        for (const DefinedObject& d : set_.defined) {
            if (!object(d, {running, running + d.decodeTicks})) return false;
            running += d.decodeTicks;
        }
        Segment<0> end;
        // The end segment's PTS and DTS are both the time the last object finishes decoding,
        // matching the last drain in drainsOf.
        end.header(running, running, pgs::kTypeEnd, 0);
        return sink_.write(end.bytes());
    }

private:
    bool composition(std::uint16_t number) {
        CompositionSegment out;
        out.header(set_.pts, set_.dts, pgs::kTypePcs, field(compositionBytes(set_)));
        out.u16(field(shape_.video.width));
        out.u16(field(shape_.video.height));
        out.u8(kFrameRate);
        out.u16(number);
        out.u8(set_.epochStart ? pgs::kStateEpochStart : pgs::kStateNormal);
        out.u8(0);  // not a palette-only update
        out.u8(set_.paletteId);
        out.u8(field(set_.placed.size()));
        for (const Placement& p : set_.placed) {
            out.u16(p.id);
            out.u8(p.windowId);
            // The forced flag belongs to the set, so every placed object gets it.
            out.u8(set_.forced ? pgs::kObjectForced : 0);
            out.u16(field(p.x));
            out.u16(field(p.y));
        }
        return sink_.write(out.bytes());
    }

    // Written once, at the epoch start: PTS leaves the write of every
    // window before the composition's.
    bool windowDefinition() {
        WindowSegment out;
        const std::vector<pgs::WorkWindow> work = windows_.work();
        out.header(set_.pts - pgs::windowsWriteTicks(work), set_.dts, pgs::kTypeWds,
                   field(windowBytes(windows_.areas.size())));
        // Window ids are their indices in areas, the same ids that windowOf hands to placements.
        out.u8(field(windows_.areas.size()));
        for (std::size_t id = 0; id < windows_.areas.size(); ++id) {
            const Area& a = windows_.areas[id];
            out.u8(field(id));
            out.u16(field(a.x));
            out.u16(field(a.y));
            out.u16(field(a.width));
            out.u16(field(a.height));
        }
        return sink_.write(out.bytes());
    }

    bool palette() {
        const Palette& p = subtitles_[set_.paletteSubtitle].palette;
        PaletteSegment out;
        // The palette is stamped with the set's DTS as both PTS and DTS, the same time drainsOf
        // drains it.
        out.header(set_.dts, set_.dts, pgs::kTypePds,
                   field(pgs::kPaletteHeadSize + paletteEntries(p) * pgs::kPaletteEntrySize));
        out.u8(set_.paletteId);
        out.u8(set_.paletteVersion);
        const auto entry = [&out](std::size_t id, YCrCb c, std::uint8_t alpha) {
            out.u8(field(id));
            out.u8(c.y);
            out.u8(c.cr);
            out.u8(c.cb);
            out.u8(alpha);
        };
        std::array<YCrCb, kMaxPaletteColours> colours;
        // Colours are converted with the stream's colour settings before being written.
        toYCrCb(p, shape_.colours, colours);
        // This equals the clamped colour count, so ids run from 0 to own - 1, each with its own
        // alpha.
        const std::size_t own = paletteEntries(p) - (definesTransparentEntry(p) ? 1 : 0);
        for (std::size_t k = 0; k < own; ++k) entry(k, colours[k], p.alpha[k]);
        // The extra entry goes last and has alpha 0.
        if (definesTransparentEntry(p)) entry(kTransparentIndex, kTransparentBlack, 0);
        return sink_.write(out.bytes());
    }

    // Every fragment of one object carries the same times; each is written
    // as its head and its code.
    bool object(const DefinedObject& d, ObjectTimes times) {
        // Each fragment's size field counts its head plus its slice of code. The first fragment
        // also carries the total code size plus the size fields, and the width and height.
        const CompliantObject& o = objectOf(d, subtitles_);
        const std::size_t total = o.code.size();
        bool written = true;
        forEachFragment(total, [&](std::size_t offset, std::size_t end) {
            // After a failed write, the later fragments are skipped.
            if (!written) return;
            const bool first = offset == 0;
            ObjectHead out;
            out.header(times.pts, times.dts, pgs::kTypeOds,
                       field((first ? pgs::kObjectFirstHeadSize : pgs::kObjectLaterHeadSize) + end - offset));
            out.u16(d.id);
            out.u8(d.version);
            // A single-fragment object carries both the first and last flags.
            out.u8((first ? pgs::kFirstFragment : 0) | (end == total ? pgs::kLastFragment : 0));
            if (first) {
                out.u24(field(total + pgs::kObjectSizeFieldsBytes));
                out.u16(field(o.width));
                out.u16(field(o.height));
            }
            written = sink_.write(out.bytes()) &&
                      sink_.write(std::span<const std::uint8_t>(o.code).subspan(offset, end - offset));
        });
        return written;
    }

    // These are references held for a single write, so the writer must not outlive the set,
    // windows or shape it was given.
    ByteSink& sink_;
    const PlannedSet& set_;
    const EpochWindows& windows_;
    std::span<const CompliantSubtitle> subtitles_;
    const StreamShape& shape_;
};

}  // namespace

bool writeSet(ByteSink& sink, const PlannedSet& set, std::uint16_t compositionNumber, const EpochWindows& windows,
              std::span<const CompliantSubtitle> subtitles, const StreamShape& shape) {
    // A writer is built for each set and used once.
    return SetWriter(sink, set, windows, subtitles, shape).write(compositionNumber);
}

}  // namespace kolvar::compliant
