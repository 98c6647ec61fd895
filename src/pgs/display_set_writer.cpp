#include "pgs/display_set_writer.h"

#include <array>
#include <span>

namespace kolvar {

namespace {

// The 90 kHz presentation clock stretched by 1.001, as for NTSC-rate
// video: 90 x 1.001 ticks per millisecond.
constexpr double kTicksPerMillisecond = 90.09;

// How far before its presentation time each part of a display set is
// decoded or presented, in ticks.
// The Blu-ray graphics decoding model clears a 1920x1080 plane at 32 million
// pixels per second: 90000 x 1920 x 1080 / 32,000,000 ticks. The start set
// is decoded that long before it is shown.
constexpr std::int64_t kPlaneClearTicks = 5832;
// The object is ready, and the start set ends, 189 ticks (2.1 ms) after
// decoding began: the offset existing streams and players have always had.
constexpr std::int64_t kObjectReadyTicks = 5643;
// One millisecond of the clock: a window is drawn, and the clearing
// composition decoded, that long before it shows.
constexpr std::int64_t kWindowLeadTicks = 90;

constexpr std::uint8_t kTypePcs = 0x16;
constexpr std::uint8_t kTypeWds = 0x17;
constexpr std::uint8_t kTypePds = 0x14;
constexpr std::uint8_t kTypeOds = 0x15;
constexpr std::uint8_t kTypeEnd = 0x80;

constexpr std::uint32_t kFrameRate = 0x40;
constexpr std::uint32_t kEpochStart = 0x80;
constexpr std::uint32_t kForcedFlag = 0x40;
constexpr std::uint32_t kFirstAndLastFragment = 0xC0;
constexpr std::uint32_t kWindowId = 1;

constexpr std::size_t kPaletteEntrySize = 5;  // index, Y, Cr, Cb, alpha
constexpr auto kMaxPaletteEntries = static_cast<std::size_t>(kMaxPaletteColours);

// Every segment starts with "PG", PTS, DTS, type and payload size.
constexpr std::size_t kSegmentHeadBytes = 13;
// Payload sizes of the fixed segments: the composition head (11 bytes) with
// and without its one composition object (8 bytes); a window count with one
// 9-byte window; the palette's id and version before its entries.
constexpr std::uint32_t kStartCompositionBytes = 19;
constexpr std::uint32_t kClearCompositionBytes = 11;
constexpr std::uint32_t kWindowSegmentBytes = 10;
constexpr std::uint32_t kPaletteHeadBytes = 2;
// The object data length counts the width and height fields with the code.
constexpr std::uint32_t kObjectSizeFieldBytes = 4;

// Video black (Y 16 is black in the 16-235 range, 128 no colour difference),
// fully transparent: what the transparent index shows.
constexpr YCrCb kTransparentBlack{16, 128, 128};

// Fills a fixed buffer with big-endian fields, one after the other. Values
// keep their low bits, as wide as the field.
template <std::size_t Capacity>
class FieldWriter {
public:
    void u8(std::uint32_t value) { bytes_[size_++] = static_cast<std::uint8_t>(value & 0xFF); }
    void u16(std::uint32_t value) {
        u8(value >> 8);
        u8(value);
    }
    void u24(std::uint32_t value) {
        u8(value >> 16);
        u16(value);
    }
    void u32(std::uint32_t value) {
        u16(value >> 16);
        u16(value);
    }
    // The 13-byte head of every segment.
    void header(std::int64_t pts, std::int64_t dts, std::uint8_t type, std::uint32_t payloadSize) {
        u8('P');
        u8('G');
        u32(low32(pts));
        u32(low32(dts));
        u8(type);
        u16(payloadSize);
    }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

private:
    static std::uint32_t low32(std::int64_t value) { return static_cast<std::uint32_t>(value); }

    std::array<std::uint8_t, Capacity> bytes_{};
    std::size_t size_ = 0;
};

// One segment: its head and a payload of PayloadBytes.
template <std::size_t PayloadBytes>
using Segment = FieldWriter<kSegmentHeadBytes + PayloadBytes>;

std::int64_t ticksOf(std::int32_t milliseconds) {
    return static_cast<std::int64_t>(static_cast<double>(milliseconds) * kTicksPerMillisecond);
}

std::uint32_t unsignedOf(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The composition's fixed head, shared by both PCS: video size, frame rate,
// composition number and state, palette update flag and palette id.
template <std::size_t Capacity>
void putCompositionHead(FieldWriter<Capacity>& out, const Composition& composition, std::uint32_t number,
                        std::uint32_t state) {
    out.u16(unsignedOf(composition.videoWidth));
    out.u16(unsignedOf(composition.videoHeight));
    out.u8(kFrameRate);
    out.u16(number);
    out.u8(state);
    out.u8(0);
    out.u8(0);
}

Segment<kStartCompositionBytes> startComposition(const PresentationTimes& times, const Composition& composition) {
    Segment<kStartCompositionBytes> out;
    out.header(times.startTicks, times.startTicksMinus5832, kTypePcs, kStartCompositionBytes);
    putCompositionHead(out, composition, 0, kEpochStart);
    out.u8(1);  // one composition object
    out.u16(0);
    out.u8(kWindowId);
    out.u8(composition.forced ? kForcedFlag : 0);
    out.u16(unsignedOf(composition.x));
    out.u16(unsignedOf(composition.y));
    return out;
}

Segment<kClearCompositionBytes> clearComposition(const PresentationTimes& times, const Composition& composition) {
    Segment<kClearCompositionBytes> out;
    out.header(times.endTicks, times.endTicksMinus90, kTypePcs, kClearCompositionBytes);
    putCompositionHead(out, composition, 1, 0);
    out.u8(0);  // no composition object
    return out;
}

// One window, the picture's area.
Segment<kWindowSegmentBytes> windowDefinition(std::int64_t pts, std::int64_t dts, const Composition& composition) {
    Segment<kWindowSegmentBytes> out;
    out.header(pts, dts, kTypeWds, kWindowSegmentBytes);
    out.u8(1);  // number of windows
    out.u8(kWindowId);
    out.u16(unsignedOf(composition.x));
    out.u16(unsignedOf(composition.y));
    out.u16(unsignedOf(composition.pictureWidth));
    out.u16(unsignedOf(composition.pictureHeight));
    return out;
}

// The transparent entry is written only when the palette leaves index 255
// free: the palette builder then holds at most 255 colours.
bool definesTransparentEntry(const Palette& palette, const RleBitmap& bitmap) {
    return bitmap.usesTransparentIndex && palette.count <= kTransparentIndex;
}

// At most 256 entries: the palette's own, then the transparent one.
using PaletteBody = FieldWriter<kMaxPaletteEntries * kPaletteEntrySize>;

void putPaletteEntry(PaletteBody& out, std::int32_t index, YCrCb colour, std::uint8_t alpha) {
    out.u8(static_cast<std::uint32_t>(index));
    out.u8(colour.y);
    out.u8(colour.cr);
    out.u8(colour.cb);
    out.u8(alpha);
}

// Index 255 is defined as fully transparent black when the picture uses it
// for its transparent pixels, so that no colour left by an earlier display
// set shows through them.
PaletteBody paletteBody(const Palette& palette, const RleBitmap& bitmap) {
    PaletteBody out;
    for (std::int32_t k = 0; k < palette.count; ++k) {
        const auto entry = static_cast<std::size_t>(k);
        putPaletteEntry(out, k, toYCrCb(palette.red[entry], palette.green[entry], palette.blue[entry]),
                        palette.alpha[entry]);
    }
    if (definesTransparentEntry(palette, bitmap)) putPaletteEntry(out, kTransparentIndex, kTransparentBlack, 0);
    return out;
}

Segment<kPaletteHeadBytes> paletteHead(const PresentationTimes& times, std::size_t entryBytes) {
    Segment<kPaletteHeadBytes> out;
    out.header(times.startTicksMinus5832, 0, kTypePds, static_cast<std::uint32_t>(kPaletteHeadBytes + entryBytes));
    out.u8(0);  // palette id
    out.u8(0);  // palette version
    return out;
}

Segment<kObjectHeadBytes> objectHead(const PresentationTimes& times, const Composition& composition,
                           std::int32_t byteCount) {
    Segment<kObjectHeadBytes> out;
    const auto dataBytes = static_cast<std::uint32_t>(byteCount);
    out.header(times.startTicksMinus5643, times.startTicksMinus5832, kTypeOds, dataBytes + kObjectHeadBytes);
    out.u16(0);  // object id
    out.u8(0);   // object version
    out.u8(kFirstAndLastFragment);
    out.u24(dataBytes + kObjectSizeFieldBytes);
    out.u16(unsignedOf(composition.pictureWidth));
    out.u16(unsignedOf(composition.pictureHeight));
    return out;
}

Segment<0> endOfSet(std::int64_t pts) {
    Segment<0> out;
    out.header(pts, 0, kTypeEnd, 0);
    return out;
}

bool fitsSegments(const Palette& palette, const RleBitmap& bitmap) {
    const bool paletteFits = palette.count >= 0 && palette.count <= static_cast<std::int32_t>(kMaxPaletteEntries);
    return paletteFits && bitmap.byteCount >= 0 && bitmap.byteCount <= kMaxRleBytes;
}

}  // namespace

PresentationTimes computePresentationTimes(std::int32_t startMs, std::int32_t endMs) {
    PresentationTimes times;
    times.startTicks = ticksOf(startMs);
    times.startTicksMinus90 = times.startTicks - kWindowLeadTicks;
    times.startTicksMinus5643 = times.startTicks - kObjectReadyTicks;
    times.startTicksMinus5832 = times.startTicks - kPlaneClearTicks;
    times.endTicks = ticksOf(endMs);
    times.endTicksMinus90 = times.endTicks - kWindowLeadTicks;
    return times;
}

// The BT.601 conversion with its coefficients at three places, as streams
// have always carried it. Products and sums in double, in exactly this
// grouping, then cut toward zero: the entries must come out the same on
// every build.
YCrCb toYCrCb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const double r = red;
    const double g = green;
    const double b = blue;
    YCrCb colour;
    colour.y = static_cast<std::uint8_t>(static_cast<std::int32_t>((0.299 * r + 0.587 * g) + 0.114 * b));
    colour.cr = static_cast<std::uint8_t>(128 - static_cast<std::int32_t>((0.419 * g + 0.081 * b) - 0.5 * r));
    colour.cb = static_cast<std::uint8_t>(128 - static_cast<std::int32_t>((0.332 * g - 0.5 * b) + 0.169 * r));
    return colour;
}

bool writeDisplaySets(ByteSink& stream, const Composition& composition, const Palette& palette,
                      const RleBitmap& bitmap) {
    if (!fitsSegments(palette, bitmap)) return false;
    const PresentationTimes times = computePresentationTimes(composition.startMs, composition.endMs);

    const auto pdsBody = paletteBody(palette, bitmap);
    const auto startPcs = startComposition(times, composition);
    const auto startWds = windowDefinition(times.startTicksMinus90, times.startTicksMinus5832, composition);
    const auto pdsHead = paletteHead(times, pdsBody.bytes().size());
    const auto odsHead = objectHead(times, composition, bitmap.byteCount);
    const auto startEnd = endOfSet(times.startTicksMinus5643);
    const auto clearPcs = clearComposition(times, composition);
    const auto clearWds = windowDefinition(times.endTicksMinus90, 0, composition);
    const auto clearEnd = endOfSet(times.endTicksMinus90);

    const std::span<const std::uint8_t> writes[] = {
        startPcs.bytes(),
        startWds.bytes(),
        pdsHead.bytes(),
        pdsBody.bytes(),
        odsHead.bytes(),
        {bitmap.data.data(), static_cast<std::size_t>(bitmap.byteCount)},
        startEnd.bytes(),
        clearPcs.bytes(),
        clearWds.bytes(),
        clearEnd.bytes(),
    };
    for (const auto& bytes : writes)
        if (!stream.write(bytes)) return false;
    return true;
}

}  // namespace kolvar
