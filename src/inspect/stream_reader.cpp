/*
 * Splits a subtitle graphics stream into display sets and reports what is wrong with it.
 * readDisplaySets walks the stream header by header and passes each intact segment to
 * DisplaySetCollector. The collector opens a set at every composition segment, hands window,
 * palette and object payloads to the per-type readers, and closes the set at an end segment. The
 * readers decode fields through ByteReader and compare the bytes they used with the declared size.
 * After a damaged header the walk scans ahead to the next offset that looks like a real segment
 * and resumes there, and every problem goes to the shared Findings.
 */
#include "inspect/stream_reader.h"

#include <optional>
#include <string>

#include "inspect/byte_reader.h"
#include "pgs/segment_layout.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

// One segment header as readHeader decodes it. offset is where the header starts in the whole
// stream and size counts the payload only, so the segment spans kHeaderSize + size bytes.
struct SegmentHeader {
    std::size_t offset = 0;
    std::uint32_t pts = 0;
    std::uint32_t dts = 0;
    std::uint8_t type = 0;
    std::size_t size = 0;
};


// Says so when a payload holds more or fewer bytes than its fields.
void checkPayloadUsed(const ByteReader& in, const SegmentHeader& header, std::size_t expected, Findings& findings) {
    // Fires both when a read ran past the payload, which leaves the reader not ok, and when bytes
    // were left over. The message shows the declared size beside the size the fields imply.
    if (!in.ok() || in.remaining() != 0)
        findings.error(formatText("%s segment at byte %zu has %zu payload bytes, its fields take %zu",
                                  segmentName(header.type), header.offset, header.size, expected));
}

// The four crop fields are present only when the cropped flag bit is set, so an entry's length
// depends on its flags byte.
CompositionObject readCompositionObject(ByteReader& in) {
    CompositionObject object;
    object.objectId = static_cast<std::uint16_t>(in.u16());
    object.windowId = static_cast<std::uint8_t>(in.u8());
    const std::uint32_t flags = in.u8();
    object.cropped = (flags & pgs::kObjectCropped) != 0;
    object.forced = (flags & pgs::kObjectForced) != 0;
    object.x = static_cast<std::uint16_t>(in.u16());
    object.y = static_cast<std::uint16_t>(in.u16());
    if (object.cropped) {
        object.cropX = static_cast<std::uint16_t>(in.u16());
        object.cropY = static_cast<std::uint16_t>(in.u16());
        object.cropWidth = static_cast<std::uint16_t>(in.u16());
        object.cropHeight = static_cast<std::uint16_t>(in.u16());
    }
    return object;
}

// A read past the payload end leaves the reader failed, which ends the loop and keeps a partial
// object out of the list.
Composition readComposition(std::span<const std::uint8_t> payload, const SegmentHeader& header, Findings& findings) {
    ByteReader in(payload);
    Composition c;
    c.videoWidth = static_cast<std::uint16_t>(in.u16());
    c.videoHeight = static_cast<std::uint16_t>(in.u16());
    c.frameRate = static_cast<std::uint8_t>(in.u8());
    c.number = static_cast<std::uint16_t>(in.u16());
    c.state = static_cast<std::uint8_t>(in.u8());
    c.paletteUpdateOnly = (in.u8() & pgs::kPaletteUpdateOnly) != 0;
    c.paletteId = static_cast<std::uint8_t>(in.u8());
    const std::uint32_t count = in.u8();
    // Grows by one object size per object read, plus the crop fields when cropped. With two
    // objects, one cropped, it is head + 2 object sizes + one crop-fields size. An object cut
    // short still adds its full size, so the reported figure exceeds the payload.
    std::size_t expected = pgs::kCompositionHeadSize;
    for (std::uint32_t k = 0; k < count && in.ok(); ++k) {
        const CompositionObject object = readCompositionObject(in);
        expected += pgs::kCompositionObjectSize + (object.cropped ? pgs::kCropFieldsSize : 0);
        if (in.ok()) c.objects.push_back(object);
    }
    checkPayloadUsed(in, header, expected, findings);
    return c;
}

std::vector<WindowDefinition> readWindows(std::span<const std::uint8_t> payload, const SegmentHeader& header,
                                          Findings& findings) {
    ByteReader in(payload);
    std::uint32_t count = in.u8();
    // One window after a count of 0: read the window the bytes hold.
    if (count == 0 && in.remaining() == pgs::kWindowSize) {
        findings.warning(
            formatText("window segment at byte %zu says 0 windows but holds one; read as one window", header.offset));
        count = 1;
    }
    std::vector<WindowDefinition> windows;
    for (std::uint32_t k = 0; k < count && in.ok(); ++k) {
        WindowDefinition w;
        w.id = static_cast<std::uint8_t>(in.u8());
        w.x = static_cast<std::uint16_t>(in.u16());
        w.y = static_cast<std::uint16_t>(in.u16());
        w.width = static_cast<std::uint16_t>(in.u16());
        w.height = static_cast<std::uint16_t>(in.u16());
        if (in.ok()) windows.push_back(w);
    }
    // Uses the possibly corrected count even when the loop stopped early, so a count of 3 with
    // room for one window reports the size three windows would take.
    checkPayloadUsed(in, header, pgs::kWindowCountSize + pgs::kWindowSize * count, findings);
    return windows;
}

// After the id and version bytes, entries are read for as long as a whole entry fits, so the entry
// count comes from the payload length rather than from a field.
PaletteDefinition readPalette(std::span<const std::uint8_t> payload, const SegmentHeader& header, Findings& findings) {
    ByteReader in(payload);
    PaletteDefinition palette;
    palette.id = static_cast<std::uint8_t>(in.u8());
    palette.version = static_cast<std::uint8_t>(in.u8());
    while (in.ok() && in.remaining() >= pgs::kPaletteEntrySize) {
        PaletteEntry e;
        e.id = static_cast<std::uint8_t>(in.u8());
        e.y = static_cast<std::uint8_t>(in.u8());
        e.cr = static_cast<std::uint8_t>(in.u8());
        e.cb = static_cast<std::uint8_t>(in.u8());
        e.alpha = static_cast<std::uint8_t>(in.u8());
        palette.entries.push_back(e);
    }
    // A trailing partial entry is never read and stays in remaining, so it is reported. For
    // example, three whole entries plus two spare bytes give head + 3 entries, two bytes short of
    // the size.
    checkPayloadUsed(in, header, pgs::kPaletteHeadSize + pgs::kPaletteEntrySize * palette.entries.size(), findings);
    return palette;
}

// An object's data can span several segments, marked by the first and last flags. Each segment is
// kept as its own fragment with its own offset and timing.
ObjectFragment readObjectFragment(std::span<const std::uint8_t> payload, const SegmentHeader& header,
                                  Findings& findings) {
    ByteReader in(payload);
    ObjectFragment f;
    f.offset = header.offset;
    f.pts = header.pts;
    f.dts = header.dts;
    f.id = static_cast<std::uint16_t>(in.u16());
    f.version = static_cast<std::uint8_t>(in.u8());
    const std::uint32_t sequence = in.u8();
    f.first = (sequence & pgs::kFirstFragment) != 0;
    f.last = (sequence & pgs::kLastFragment) != 0;
    // Only a first fragment carries the total data length and the dimensions.
    if (f.first) {
        f.dataLength = in.u24();
        f.width = static_cast<std::uint16_t>(in.u16());
        f.height = static_cast<std::uint16_t>(in.u16());
    }
    // A short head is reported, but the fragment is still returned with whatever bytes remain as
    // its data.
    if (!in.ok()) {
        findings.error(formatText("object segment at byte %zu has %zu payload bytes, too few for its head",
                                  header.offset, header.size));
    }
    // Its length is not compared with dataLength here.
    f.data = in.take(in.remaining());
    return f;
}

// Reads the 13-byte header at offset; false with what is wrong with it in
// damage.
bool readHeader(std::span<const std::uint8_t> stream, std::size_t offset, SegmentHeader& header,
                std::string& damage) {
    // The caller keeps offset below stream.size(), so this cannot wrap.
    const std::size_t left = stream.size() - offset;
    if (left < pgs::kHeaderSize) {
        damage = formatText("byte %zu: the stream ends with %zu bytes, too few for a segment header", offset, left);
        return false;
    }
    ByteReader in(stream.subspan(offset, pgs::kHeaderSize));
    const std::uint32_t magic = in.u16();
    // The two marker bytes are compared as one 16-bit value with kMagic0 as the high byte.
    if (magic != (std::uint32_t{pgs::kMagic0} << 8 | pgs::kMagic1)) {
        damage = formatText("byte %zu: no \"PG\" marker (found %02X %02X)", offset, magic >> 8, magic & 0xFF);
        return false;
    }
    header.offset = offset;
    header.pts = in.u32();
    header.dts = in.u32();
    header.type = static_cast<std::uint8_t>(in.u8());
    header.size = in.u16();
    // A size that runs past the stream end is damage, not a short payload. The subtraction is
    // sound because left was checked above.
    if (header.size > left - pgs::kHeaderSize) {
        damage = formatText("byte %zu: %s segment says %zu payload bytes but only %zu follow", offset,
                            segmentName(header.type), header.size, left - pgs::kHeaderSize);
        return false;
    }
    return true;
}

// Bounds-checks before indexing, so any offset up to the stream end may be passed.
bool isMarkerAt(std::span<const std::uint8_t> stream, std::size_t offset) {
    return offset + 2 <= stream.size() && stream[offset] == pgs::kMagic0 && stream[offset + 1] == pgs::kMagic1;
}

bool isKnownType(std::uint8_t type) {
    return type == pgs::kTypePcs || type == pgs::kTypeWds || type == pgs::kTypePds || type == pgs::kTypeOds ||
           type == pgs::kTypeEnd;
}

// A segment that plausibly starts at offset: its marker, a known type, and
// a size that ends it where the stream ends or where another marker
// begins. Payload bytes rarely pass all three by chance.
bool isPlausibleSegmentAt(std::span<const std::uint8_t> stream, std::size_t offset) {
    // isMarkerAt runs first and proves offset < size, so the subtraction cannot wrap.
    if (!isMarkerAt(stream, offset) || stream.size() - offset < pgs::kHeaderSize) return false;
    // Type and size are the header's last three bytes. They are read straight from the stream, so
    // probing produces no findings.
    const std::uint8_t type = stream[offset + pgs::kHeaderSize - 3];
    const std::size_t size =
        std::size_t{stream[offset + pgs::kHeaderSize - 2]} << 8 | stream[offset + pgs::kHeaderSize - 1];
    const std::size_t end = offset + pgs::kHeaderSize + size;
    return isKnownType(type) && end <= stream.size() && (end == stream.size() || isMarkerAt(stream, end));
}

// Where reading can go on after a damaged header at offset.
std::optional<std::size_t> nextPlausibleSegment(std::span<const std::uint8_t> stream, std::size_t offset) {
    // Starts one byte past the damaged offset so the same spot is not found again. It stops once
    // no whole header fits and returns the first match.
    for (std::size_t at = offset + 1; at + pgs::kHeaderSize <= stream.size(); ++at)
        if (isPlausibleSegmentAt(stream, at)) return at;
    return std::nullopt;
}

// Collects segments into display sets as they come.
class DisplaySetCollector {
public:
    DisplaySetCollector(std::vector<DisplaySet>& sets, Findings& findings) : sets_(sets), findings_(findings) {}

    // A composition segment always starts a new set, even inside an open one. Unknown types count
    // toward the last set's bytes but are not listed among its segments. Known segments outside an
    // open set are neither counted nor kept.
    void add(const SegmentHeader& header, std::span<const std::uint8_t> payload) {
        if (header.type == pgs::kTypePcs) {
            startSet(header, payload);
            return;
        }
        if (!isKnownType(header.type)) {
            findings_.error(formatText("byte %zu: unknown segment type 0x%02X, skipped", header.offset, header.type),
                            header.offset);
            countBytes(header);
            return;
        }
        // Leaves the display-set context before reporting, since the segment belongs to no set.
        if (!inOpenSet()) {
            findings_.leaveDisplaySet();
            findings_.error(formatText("byte %zu: %s segment outside a display set (no composition segment before "
                                       "it), skipped",
                                       header.offset, segmentName(header.type)),
                            header.offset);
            return;
        }
        countBytes(header);
        addToOpenSet(header, payload);
    }

    void finish() {
        // The context is left whether or not the last set was closed.
        if (inOpenSet()) findings_.error("no end segment: the stream ends inside the display set");
        findings_.leaveDisplaySet();
    }

private:
    // An empty list counts as having no open set.
    bool inOpenSet() const { return !sets_.empty() && !sets_.back().ended; }
    void countBytes(const SegmentHeader& header) {
        // Before the first composition segment, the bytes are counted nowhere.
        if (!sets_.empty()) sets_.back().byteCount += pgs::kHeaderSize + header.size;
    }
    static SegmentTiming timingOf(const SegmentHeader& header) {
        return {header.type, header.offset, pgs::kHeaderSize + header.size, header.pts, header.dts};
    }

    void startSet(const SegmentHeader& header, std::span<const std::uint8_t> payload) {
        // Reported before enterDisplaySet, while the previous set's context is still current.
        if (inOpenSet()) findings_.error("no end segment before the next composition segment");
        DisplaySet set;
        // Numbered from 1 in the order the composition segments appear.
        set.number = sets_.size() + 1;
        set.offset = header.offset;
        set.pts = header.pts;
        set.dts = header.dts;
        set.byteCount = pgs::kHeaderSize + header.size;
        // Resetting here makes the order check start fresh for each set.
        lastRank_ = 0;
        // Entered before the composition is read, so that its findings fall under the new set.
        findings_.enterDisplaySet(set.number, set.pts);
        set.composition = readComposition(payload, header, findings_);
        set.segments.push_back(timingOf(header));
        sets_.push_back(std::move(set));
    }

    // Windows, then palettes, then objects: the order decoders expect.
    static int orderRank(std::uint8_t type) {
        switch (type) {
            case pgs::kTypeWds: return 1;
            case pgs::kTypePds: return 2;
            case pgs::kTypeOds: return 3;
            default: return 4;
        }
    }

    void checkOrder(const SegmentHeader& header) {
        const int rank = orderRank(header.type);
        // A rank below the highest seen so far is out of order. For example, window (1), object
        // (3), then palette (2) warns that the palette segment comes after object segments.
        if (rank < lastRank_)
            findings_.warning(
                formatText("%s segment at byte %zu comes after %s segments (the order is composition, "
                           "windows, palettes, objects, end)",
                           segmentName(header.type), header.offset, segmentName(lastType_)));
        // The mark only rises, so one late segment does not lower it and lastType_ names the
        // highest-ranked type seen. End segments rank 4 and never warn.
        if (rank >= lastRank_) {
            lastRank_ = rank;
            lastType_ = header.type;
        }
    }

    void addToOpenSet(const SegmentHeader& header, std::span<const std::uint8_t> payload) {
        DisplaySet& set = sets_.back();
        checkOrder(header);
        set.segments.push_back(timingOf(header));
        switch (header.type) {
            case pgs::kTypeWds: {
                // A later window segment replaces the earlier windows rather than adding to them.
                if (set.hasWindowSegment) findings_.warning("more than one window segment; the last one counts");
                set.hasWindowSegment = true;
                set.windows = readWindows(payload, header, findings_);
                break;
            }
            case pgs::kTypePds: set.palettes.push_back(readPalette(payload, header, findings_)); break;
            case pgs::kTypeOds: set.fragments.push_back(readObjectFragment(payload, header, findings_)); break;
            case pgs::kTypeEnd:
                if (header.size != 0)
                    findings_.warning(
                        formatText("end segment at byte %zu carries %zu payload bytes", header.offset, header.size));
                // After this, further non-composition segments are treated as outside a set.
                set.ended = true;
                break;
            default: break;
        }
    }

    std::vector<DisplaySet>& sets_;
    Findings& findings_;
    int lastRank_ = 0;
    // Read only once lastRank_ is above 0, which means it has been overwritten, so this start
    // value never reaches a message.
    std::uint8_t lastType_ = pgs::kTypePcs;
};

}  // namespace

// Any other value, including every unknown type, maps to "unknown".
const char* segmentName(std::uint8_t type) {
    switch (type) {
        case pgs::kTypePcs: return "composition";
        case pgs::kTypeWds: return "window";
        case pgs::kTypePds: return "palette";
        case pgs::kTypeOds: return "object";
        case pgs::kTypeEnd: return "end";
        default: return "unknown";
    }
}

// Returns whatever sets were found, even from a damaged stream. Bytes skipped over damage are
// counted in no set.
std::vector<DisplaySet> readDisplaySets(std::span<const std::uint8_t> stream, Findings& findings) {
    std::vector<DisplaySet> sets;
    DisplaySetCollector collector(sets, findings);
    std::size_t offset = 0;
    SegmentHeader header;
    std::string damage;
    // Each pass either moves offset past a whole segment, jumps to a later plausible segment, or
    // breaks, so the loop always ends.
    while (offset < stream.size()) {
        if (readHeader(stream, offset, header, damage)) {
            collector.add(header, stream.subspan(offset + pgs::kHeaderSize, header.size));
            offset += pgs::kHeaderSize + header.size;
            continue;
        }
        const std::optional<std::size_t> next = nextPlausibleSegment(stream, offset);
        if (!next) {
            // A missing marker says how many bytes go unread; a cut header
            // or payload already says what is left.
            if (!isMarkerAt(stream, offset) && stream.size() - offset >= pgs::kHeaderSize)
                damage += formatText("; the remaining %zu bytes are not read", stream.size() - offset);
            findings.error(damage, offset);
            break;
        }
        // For example, a bad header at byte 100 with the next plausible segment at byte 130
        // reports 30 bytes skipped.
        findings.error(formatText("%s; %zu bytes skipped to the next segment at byte %zu", damage.c_str(),
                                  *next - offset, *next),
                       offset);
        offset = *next;
    }
    // Runs once after the walk, so a stream that ends inside a set gets reported.
    collector.finish();
    return sets;
}

}  // namespace kolvar::inspect
