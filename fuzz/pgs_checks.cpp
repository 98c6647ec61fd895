/*
 * Reads a PGS byte stream back under strict rules. takeSegment splits off one segment behind its
 * 13-byte header, and readSubtitleSegments takes eight segments in a fixed order: the start set's
 * composition, window and palette, its object (which may span several segments), its end, and then
 * the clear set's composition, window and end. Each segment goes to a reader that checks its fixed
 * bytes and fills one shared SubtitleSegments, so the order of the readers matters: readWindow
 * compares against the position that readStartComposition stored, and readObject compares against
 * the window's size. decodeRle checks run-length code on its own and is also the last check
 * readObject makes. Any mismatch gives nothing.
 */
#include "pgs_checks.h"

#include <algorithm>

namespace kolvar::fuzzing {

namespace {

constexpr std::size_t kHeaderBytes = 13;

// Reads count bytes as a big-endian number; the bytes 0x07 0x80 give 1920. It checks no bounds, so
// each caller checks the payload's size first.
std::uint32_t readBig(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < count; ++k) value = value << 8 | bytes[at + k];
    return value;
}

// A run of `length` pixels of `index` appended to a row that must not grow
// past `width`; false for an empty run or one that would.
bool appendRun(std::vector<std::uint8_t>& row, std::uint32_t length, std::uint8_t index, int width) {
    // With width 10 and 8 pixels already in the row, a run of 3 is refused while a run of 2 fits.
    if (length == 0 || row.size() + length > static_cast<std::size_t>(width)) return false;
    row.insert(row.end(), length, index);
    return true;
}

struct Segment {
    std::uint32_t pts = 0;
    std::uint32_t dts = 0;
    std::uint8_t type = 0;
    std::span<const std::uint8_t> payload;
};

// The header holds "PG", a 4-byte PTS at offset 2, a 4-byte DTS at 6, the type at 10 and a 2-byte
// payload size at 11. The stream advances only when a whole segment is present, so a failed take
// leaves it unchanged.
std::optional<Segment> takeSegment(std::span<const std::uint8_t>& stream) {
    if (stream.size() < kHeaderBytes || stream[0] != 'P' || stream[1] != 'G') return std::nullopt;
    const std::size_t size = readBig(stream, 11, 2);
    if (stream.size() < kHeaderBytes + size) return std::nullopt;
    Segment segment{readBig(stream, 2, 4), readBig(stream, 6, 4), stream[10], stream.subspan(kHeaderBytes, size)};
    stream = stream.subspan(kHeaderBytes + size);
    return segment;
}

// Checks the bounds before comparing, so a short payload simply fails the check.
bool hasBytes(std::span<const std::uint8_t> payload, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    return at + bytes.size() <= payload.size() && std::equal(bytes.begin(), bytes.end(), payload.begin() + at);
}

// PCS of the start set; fills the video size, position and forced flag.
bool readStartComposition(const Segment& pcs, SubtitleSegments& out) {
    // The payload must be exactly 19 bytes: the video width and height, ten fixed bytes from
    // offset 4, byte 14 set to 0x00 or 0x40 (0x40 meaning forced), then x at 15 and y at 17.
    const auto p = pcs.payload;
    if (pcs.type != 0x16 || p.size() != 19 || !hasBytes(p, 4, {0x40, 0, 0, 0x80, 0, 0, 1, 0, 0, 1}) ||
        (p[14] != 0x00 && p[14] != 0x40))
        return false;
    out.videoWidth = static_cast<int>(readBig(p, 0, 2));
    out.videoHeight = static_cast<int>(readBig(p, 2, 2));
    out.forced = p[14] == 0x40;
    out.x = static_cast<int>(readBig(p, 15, 2));
    out.y = static_cast<int>(readBig(p, 17, 2));
    return true;
}

bool readWindow(const Segment& wds, SubtitleSegments& out) {
    const auto p = wds.payload;
    if (wds.type != 0x17 || p.size() != 10 || !hasBytes(p, 0, {0x01, 0x01})) return false;  // window 1 of 1
    // The window must sit at the composition's position, so the composition has to be read first.
    if (static_cast<int>(readBig(p, 2, 2)) != out.x || static_cast<int>(readBig(p, 4, 2)) != out.y) return false;
    out.width = static_cast<int>(readBig(p, 6, 2));
    out.height = static_cast<int>(readBig(p, 8, 2));
    return true;
}

// Entries in ascending index order; at most 256.
bool readPalette(const Segment& pds, SubtitleSegments& out) {
    const auto p = pds.payload;
    // The payload must have a DTS of 0 and two zero leading bytes, followed by 5-byte entries;
    // three entries make a 17-byte payload, and the largest allowed payload is 1282 bytes.
    if (pds.type != 0x14 || pds.dts != 0 || p.size() < 2 || (p.size() - 2) % 5 != 0 || p.size() > 2 + 5 * 256 ||
        !hasBytes(p, 0, {0, 0}))
        return false;
    for (std::size_t at = 2; at < p.size(); at += 5) {
        // Indices must rise strictly, which also rejects a repeated index.
        if (!out.paletteEntries.empty() && p[at] <= out.paletteEntries.back()[0]) return false;
        out.paletteEntries.push_back({p[at], p[at + 1], p[at + 2], p[at + 3], p[at + 4]});
    }
    return true;
}

// The most code the first and a later object segment carry.
constexpr std::size_t kFirstFragmentCode = 65535 - 11;
// A segment's size field holds at most 65535 bytes. The first object segment spends 11 of them on
// its header and a later segment spends 4, which is where the code starts in each.
constexpr std::size_t kLaterFragmentCode = 65535 - 4;

// The object segments up to the one flagged last, all with the first one's
// times; fills the object data.
bool readObject(std::span<const std::uint8_t>& stream, Segment& first, SubtitleSegments& out) {
    const std::optional<Segment> head = takeSegment(stream);
    if (!head) return false;
    first = *head;
    const auto p = first.payload;
    // The first object segment has three zero bytes, then byte 3 set to 0xC0 (first and last) or
    // 0x80 (first, with more to follow); its width at 7 and height at 9 must equal the window's.
    if (first.type != 0x15 || p.size() < 11 || !hasBytes(p, 0, {0, 0, 0}) || (p[3] != 0xC0 && p[3] != 0x80))
        return false;
    if (static_cast<int>(readBig(p, 7, 2)) != out.width || static_cast<int>(readBig(p, 9, 2)) != out.height)
        return false;
    const std::size_t dataLength = readBig(p, 4, 3);
    out.objectData.assign(p.begin() + 11, p.end());
    bool last = p[3] == 0xC0;
    // Before each later segment is joined, the data so far must fill every earlier segment
    // completely: 65524 bytes after the first segment, and 131055 after the first and one later
    // segment.
    std::size_t filled = kFirstFragmentCode;  // what the segment before must have carried
    while (!last) {
        const std::optional<Segment> next = takeSegment(stream);
        if (!next) return false;
        const auto q = next->payload;
        // Later segments must share the first segment's PTS and DTS, and byte 3 must be 0x00 for a
        // middle segment or 0x40 for the last.
        if (next->type != 0x15 || next->pts != first.pts || next->dts != first.dts || q.size() < 4 ||
            !hasBytes(q, 0, {0, 0, 0}) || (q[3] != 0x00 && q[3] != 0x40))
            return false;
        const std::size_t before = out.objectData.size();
        if (before != filled) return false;
        out.objectData.insert(out.objectData.end(), q.begin() + 4, q.end());
        filled = before + kLaterFragmentCode;
        last = q[3] == 0x40;
    }
    // The 3-byte length counts 4 bytes more than the joined code; 100 bytes of code need a length
    // of 104.
    if (dataLength != out.objectData.size() + 4) return false;
    return decodeRle(out.objectData, out.width, out.height).has_value();
}

// An end segment has type 0x80, an empty payload and a DTS of 0.
bool isEnd(const Segment& end) { return end.type == 0x80 && end.payload.empty() && end.dts == 0; }

// The clear set composes nothing at the same video size; its window is the
// start set's, byte for byte.
bool readClearSet(const Segment& pcs, const Segment& wds, const Segment& end, const Segment& startWds,
                  const SubtitleSegments& start) {
    const auto p = pcs.payload;
    // The clear set's composition is 11 bytes long, repeats the start set's video size and has
    // fixed bytes from offset 4; its window payload must match the start set's window byte for
    // byte.
    return pcs.type == 0x16 && p.size() == 11 && static_cast<int>(readBig(p, 0, 2)) == start.videoWidth &&
           static_cast<int>(readBig(p, 2, 2)) == start.videoHeight &&
           hasBytes(p, 4, {0x40, 0, 1, 0x00, 0, 0, 0}) && wds.type == 0x17 && wds.dts == 0 &&
           std::equal(wds.payload.begin(), wds.payload.end(), startWds.payload.begin(), startWds.payload.end()) &&
           isEnd(end);
}

// The fixed distances between the times of the segments; s[3] is the
// first object segment, whose times the others share.
bool timesAgree(const std::array<Segment, 8>& s) {
    // Every time is checked as an offset from the start or the end PTS. With a start of 100000,
    // the start set's composition DTS and the palette's PTS must be 94168, the window's PTS 99910,
    // and the object's PTS and the end's PTS 94357. Unsigned arithmetic wraps, so the checks still
    // hold for starts below 5832.
    const std::uint32_t start = s[0].pts;
    const std::uint32_t end = s[5].pts;
    return s[0].dts == start - 5832 && s[1].pts == start - 90 && s[1].dts == start - 5832 &&
           s[2].pts == start - 5832 && s[3].pts == start - 5643 && s[3].dts == start - 5832 &&
           s[4].pts == start - 5643 && s[5].dts == end - 90 && s[6].pts == end - 90 && s[7].pts == end - 90;
}

}  // namespace

// A nonzero byte is one pixel of that index. A 00 byte followed by 00 ends the row. Otherwise the
// flags byte's low 6 bits give the length, 0x40 adds a second length byte, and 0x80 adds an index
// byte (without it the index is 0). For example, 00 C1 2C 05 is 300 pixels of index 5.
std::optional<std::vector<std::uint8_t>> decodeRle(std::span<const std::uint8_t> data, int width, int height) {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> row;
    std::size_t at = 0;
    const auto next = [&](std::uint8_t& byte) {
        if (at >= data.size()) return false;
        byte = data[at++];
        return true;
    };
    // Each row must hold exactly width pixels and end with 00 00. With a height of 0 nothing is
    // read, so the data must be empty.
    for (int r = 0; r < height; ++r) {
        row.clear();
        for (;;) {
            std::uint8_t first = 0, flags = 0, low = 0, index = 0;
            if (!next(first)) return std::nullopt;
            if (first != 0) {
                if (!appendRun(row, 1, first, width)) return std::nullopt;
                continue;
            }
            if (!next(flags)) return std::nullopt;
            if (flags == 0) break;  // end of the row
            std::uint32_t length = flags & 0x3Fu;
            if ((flags & 0x40) != 0) {
                if (!next(low)) return std::nullopt;
                length = length << 8 | low;
            }
            if ((flags & 0x80) != 0 && !next(index)) return std::nullopt;
            if (!appendRun(row, length, index, width)) return std::nullopt;
        }
        // A row that ends before it reaches the width is rejected here.
        if (row.size() != static_cast<std::size_t>(width)) return std::nullopt;
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // Bytes left over after the last row make the whole decode fail.
    if (at != data.size()) return std::nullopt;
    return pixels;
}

std::optional<SubtitleSegments> readSubtitleSegments(std::span<const std::uint8_t>& stream) {
    std::array<Segment, 8> s;
    // Takes segments into s[from] up to s[to-1], stopping at the first segment that is missing or
    // incomplete.
    const auto take = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const std::optional<Segment> taken = takeSegment(stream);
            if (!taken) return false;
            s[k] = *taken;
        }
        return true;
    };
    SubtitleSegments out;
    // The readers run in the order the shared fields require. readObject takes its own segments
    // from the stream between the palette and the end, keeping only the first one in s[3]. On
    // failure the stream stays advanced past every segment taken so far.
    if (!take(0, 3) || !readStartComposition(s[0], out) || !readWindow(s[1], out) || !readPalette(s[2], out) ||
        !readObject(stream, s[3], out) || !take(4, 8) || !isEnd(s[4]) || !readClearSet(s[5], s[6], s[7], s[1], out) ||
        !timesAgree(s))
        return std::nullopt;
    // The start comes from the start set's composition PTS, and the end from the clear set's
    // composition PTS.
    out.startTicks = s[0].pts;
    out.endTicks = s[5].pts;
    return out;
}

}  // namespace kolvar::fuzzing
