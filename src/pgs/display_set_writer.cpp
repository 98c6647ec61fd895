#include "pgs/display_set_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "pgs/decoding_model.h"
#include "pgs/segment_fields.h"
#include "pgs/segment_layout.h"

namespace kolvar {

namespace {

// The 90 kHz presentation clock stretched by 1.001, as for NTSC-rate
// video: 90 x 1.001 ticks per millisecond.
constexpr double kStretchedTicksPerMillisecond = 90.09;

// How far before its presentation time each part of a display set is
// decoded or presented, in ticks.
// The start set is decoded the decoding model's HD plane clear (5832 ticks)
// before it is shown, whatever the video size: the offset streams have
// always had.
constexpr std::int64_t kPlaneClearTicks = pgs::kHdPlaneClearTicks;
// The object is ready, and the start set ends, 189 ticks (2.1 ms) after
// decoding began: the offset existing streams and players have always had.
constexpr std::int64_t kObjectReadyTicks = 5643;
// One millisecond of the clock: a window is drawn, and the clearing
// composition decoded, that long before it shows.
constexpr std::int64_t kWindowLeadTicks = pgs::kTicksPerMillisecond;

constexpr std::uint32_t kFrameRate = 0x40;
// A lone picture is object 0 in window 1, as streams have always had it;
// two pictures are objects 0 and 1 in windows 0 and 1.
constexpr std::uint16_t kLoneWindowId = 1;

constexpr auto kMaxPaletteEntries = static_cast<std::size_t>(kMaxPaletteColours);

// Payload size of the clearing composition: the head without objects.
constexpr std::uint32_t kClearCompositionBytes = pgs::kCompositionHeadSize;

// Video black (Y 16 is black in the 16-235 range, 128 no colour difference),
// fully transparent: what the transparent index shows.
constexpr YCrCb kTransparentBlack{16, 128, 128};

using pgs::FieldWriter;
using pgs::Segment;

std::int64_t ticksOf(std::int32_t milliseconds, TickClock clock) {
    if (clock == TickClock::Exact) return std::int64_t{milliseconds} * pgs::kTicksPerMillisecond;
    return static_cast<std::int64_t>(static_cast<double>(milliseconds) * kStretchedTicksPerMillisecond);
}

// The weights of red and blue in luma; green's is what is left.
struct LumaWeights {
    double red;
    double green;
    double blue;
};
constexpr LumaWeights kBt601{0.299, 0.587, 0.114};
constexpr LumaWeights kBt709{0.2126, 0.7152, 0.0722};

// Limited range: black at Y 16, white at 235; the colour differences span
// 16 to 240 around 128.
constexpr double kLimitedBlack = 16;
constexpr double kLimitedLumaSpan = 219;
constexpr double kLimitedChromaZero = 128;
constexpr double kLimitedChromaHalfSpan = 112;
constexpr double kLimitedLumaMax = 235;
constexpr double kLimitedChromaMin = 16;
constexpr double kLimitedChromaMax = 240;

std::uint8_t roundedLevel(double value, double low, double high) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), low, high));
}

// The BT.601 conversion with its coefficients at three places, as streams
// have always carried it. Products and sums in double, in exactly this
// grouping, then cut toward zero: the entries must come out the same on
// every build.
YCrCb fullRange601(double r, double g, double b) {
    YCrCb colour;
    colour.y = static_cast<std::uint8_t>(static_cast<std::int32_t>((0.299 * r + 0.587 * g) + 0.114 * b));
    colour.cr = static_cast<std::uint8_t>(128 - static_cast<std::int32_t>((0.419 * g + 0.081 * b) - 0.5 * r));
    colour.cb = static_cast<std::uint8_t>(128 - static_cast<std::int32_t>((0.332 * g - 0.5 * b) + 0.169 * r));
    return colour;
}

// R'G'B' levels 0-255 to limited-range Y'CbCr, rounded to nearest (a half
// up). Every operation is a double operation in the order written.
YCrCb limitedRange(double r, double g, double b, const LumaWeights& weights) {
    const double luma = (weights.red * r + weights.green * g) + weights.blue * b;
    const double y = kLimitedBlack + luma * kLimitedLumaSpan / 255.0;
    const double cr = kLimitedChromaZero + (r - luma) * kLimitedChromaHalfSpan / ((1.0 - weights.red) * 255.0);
    const double cb = kLimitedChromaZero + (b - luma) * kLimitedChromaHalfSpan / ((1.0 - weights.blue) * 255.0);
    return {roundedLevel(y, kLimitedBlack, kLimitedLumaMax), roundedLevel(cr, kLimitedChromaMin, kLimitedChromaMax),
            roundedLevel(cb, kLimitedChromaMin, kLimitedChromaMax)};
}

// Calls use with the conversion the choice names, so that a loop over a
// palette decides once and converts inline.
template <typename Use>
auto convertWith(PaletteColours colours, Use use) {
    switch (colours) {
        case PaletteColours::Limited601:
            return use([](double r, double g, double b) { return limitedRange(r, g, b, kBt601); });
        case PaletteColours::Limited709:
            return use([](double r, double g, double b) { return limitedRange(r, g, b, kBt709); });
        case PaletteColours::FullRange601: break;
    }
    return use([](double r, double g, double b) { return fullRange601(r, g, b); });
}

std::uint32_t unsignedOf(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The composition's fixed head, shared by both PCS: video size, frame rate,
// composition number and state, palette update flag and palette id.
template <std::size_t Capacity>
void putCompositionHead(FieldWriter<Capacity>& out, std::int32_t videoWidth, std::int32_t videoHeight,
                        std::uint32_t number, std::uint32_t state) {
    out.u16(unsignedOf(videoWidth));
    out.u16(unsignedOf(videoHeight));
    out.u8(kFrameRate);
    out.u16(number);
    out.u8(state);
    out.u8(0);
    out.u8(0);
}

// The most pictures one display set shows: one per window, two windows.
constexpr std::size_t kMaxShownObjects = 2;
using StartComposition = Segment<pgs::kCompositionHeadSize + kMaxShownObjects * pgs::kCompositionObjectSize>;
using WindowDefinition = Segment<pgs::kWindowCountSize + kMaxShownObjects * pgs::kWindowSize>;

StartComposition startComposition(const PresentationTimes& times, const ShownPictures& shown) {
    StartComposition out;
    const auto payloadBytes =
        static_cast<std::uint32_t>(pgs::kCompositionHeadSize + shown.objects.size() * pgs::kCompositionObjectSize);
    out.header(times.startTicks, times.startTicksMinus5832, pgs::kTypePcs, payloadBytes);
    putCompositionHead(out, shown.videoWidth, shown.videoHeight, 0, pgs::kStateEpochStart);
    out.u8(static_cast<std::uint32_t>(shown.objects.size()));
    for (const ShownObject& object : shown.objects) {
        out.u16(object.objectId);
        out.u8(object.windowId);
        out.u8(shown.forced ? pgs::kObjectForced : 0);
        out.u16(unsignedOf(object.x));
        out.u16(unsignedOf(object.y));
    }
    return out;
}

Segment<kClearCompositionBytes> clearComposition(const PresentationTimes& times, const ShownPictures& shown) {
    Segment<kClearCompositionBytes> out;
    out.header(times.endTicks, times.endTicksMinus90, pgs::kTypePcs, kClearCompositionBytes);
    putCompositionHead(out, shown.videoWidth, shown.videoHeight, 1, 0);
    out.u8(0);  // no composition object
    return out;
}

// One window per picture, the picture's area.
WindowDefinition windowDefinition(std::int64_t pts, std::int64_t dts, const ShownPictures& shown) {
    WindowDefinition out;
    const auto payloadBytes =
        static_cast<std::uint32_t>(pgs::kWindowCountSize + shown.objects.size() * pgs::kWindowSize);
    out.header(pts, dts, pgs::kTypeWds, payloadBytes);
    out.u8(static_cast<std::uint32_t>(shown.objects.size()));
    for (const ShownObject& object : shown.objects) {
        out.u8(object.windowId);
        out.u16(unsignedOf(object.x));
        out.u16(unsignedOf(object.y));
        out.u16(unsignedOf(object.width));
        out.u16(unsignedOf(object.height));
    }
    return out;
}

// The transparent entry is written only when the palette leaves index 255
// free: the palette builder then holds at most 255 colours.
bool definesTransparentEntry(const Palette& palette, const ShownPictures& shown) {
    const bool used = std::any_of(shown.objects.begin(), shown.objects.end(),
                                  [](const ShownObject& object) { return object.bitmap->usesTransparentIndex; });
    return used && palette.count <= kTransparentIndex;
}

// At most 256 entries: the palette's own, then the transparent one.
using PaletteBody = FieldWriter<kMaxPaletteEntries * pgs::kPaletteEntrySize>;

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
PaletteBody paletteBody(const Palette& palette, const ShownPictures& shown, PaletteColours colours) {
    PaletteBody out;
    convertWith(colours, [&](auto convert) {
        for (std::int32_t k = 0; k < palette.count; ++k) {
            const auto entry = static_cast<std::size_t>(k);
            putPaletteEntry(out, k, convert(palette.red[entry], palette.green[entry], palette.blue[entry]),
                            palette.alpha[entry]);
        }
        return 0;
    });
    if (definesTransparentEntry(palette, shown)) putPaletteEntry(out, kTransparentIndex, kTransparentBlack, 0);
    return out;
}

Segment<pgs::kPaletteHeadSize> paletteHead(const PresentationTimes& times, std::size_t entryBytes) {
    Segment<pgs::kPaletteHeadSize> out;
    const auto payloadBytes = static_cast<std::uint32_t>(pgs::kPaletteHeadSize + entryBytes);
    out.header(times.startTicksMinus5832, 0, pgs::kTypePds, payloadBytes);
    out.u8(0);  // palette id
    out.u8(0);  // palette version
    return out;
}

// The code each object segment carries: as much as its 16-bit size field
// allows after the fragment's head.
constexpr auto kFirstFragmentCode = static_cast<std::size_t>(kMaxRleBytes);
constexpr std::size_t kLaterFragmentCode = pgs::kMaxPayloadSize - pgs::kObjectLaterHeadSize;

// The fragment flags of the object segment that carries code from offset
// on: first, last, both or neither.
std::uint32_t fragmentFlags(std::size_t offset, std::size_t end, std::size_t totalBytes) {
    return (offset == 0 ? pgs::kFirstFragment : 0) | (end == totalBytes ? pgs::kLastFragment : 0);
}

// The head of the first object segment: it also says the whole object's
// data length and size. A picture in one segment is its first and last.
Segment<kObjectHeadBytes> objectHead(const PresentationTimes& times, const ShownObject& object,
                                     std::size_t fragmentBytes, std::size_t totalBytes) {
    Segment<kObjectHeadBytes> out;
    const auto dataBytes = static_cast<std::uint32_t>(totalBytes);
    out.header(times.startTicksMinus5643, times.startTicksMinus5832, pgs::kTypeOds,
               static_cast<std::uint32_t>(fragmentBytes) + kObjectHeadBytes);
    out.u16(object.objectId);
    out.u8(0);  // object version
    out.u8(fragmentFlags(0, fragmentBytes, totalBytes));
    out.u24(dataBytes + pgs::kObjectSizeFieldsBytes);
    out.u16(unsignedOf(object.width));
    out.u16(unsignedOf(object.height));
    return out;
}

// The head of a later object segment, carrying code from offset to end;
// it has the first one's times.
Segment<pgs::kObjectLaterHeadSize> objectContinuation(const PresentationTimes& times, const ShownObject& object,
                                                      std::size_t offset, std::size_t end, std::size_t totalBytes) {
    Segment<pgs::kObjectLaterHeadSize> out;
    out.header(times.startTicksMinus5643, times.startTicksMinus5832, pgs::kTypeOds,
               static_cast<std::uint32_t>(end - offset + pgs::kObjectLaterHeadSize));
    out.u16(object.objectId);
    out.u8(0);  // object version
    out.u8(fragmentFlags(offset, end, totalBytes));
    return out;
}

// Writes the bitmap's object segments, each as two writes, its head and
// its code; false at the first write the sink refuses.
bool writeObjectSegments(ByteSink& stream, const PresentationTimes& times, const ShownObject& object) {
    const RleBitmap& bitmap = *object.bitmap;
    const std::span<const std::uint8_t> code(bitmap.data.data(), static_cast<std::size_t>(bitmap.byteCount));
    const std::size_t firstEnd = std::min(code.size(), kFirstFragmentCode);
    if (!stream.write(objectHead(times, object, firstEnd, code.size()).bytes()) ||
        !stream.write(code.first(firstEnd)))
        return false;
    for (std::size_t offset = firstEnd; offset < code.size();) {
        const std::size_t end = std::min(code.size(), offset + kLaterFragmentCode);
        if (!stream.write(objectContinuation(times, object, offset, end, code.size()).bytes()) ||
            !stream.write(code.subspan(offset, end - offset)))
            return false;
        offset = end;
    }
    return true;
}

Segment<0> endOfSet(std::int64_t pts) {
    Segment<0> out;
    out.header(pts, 0, pgs::kTypeEnd, 0);
    return out;
}

bool fitsSegments(const RleBitmap& bitmap) {
    const bool stored = static_cast<std::size_t>(bitmap.byteCount) <= bitmap.data.size();
    return bitmap.byteCount >= 0 && bitmap.byteCount <= kMaxSplitRleBytes && stored;
}

bool fitsSegments(const Palette& palette, const ShownPictures& shown) {
    const bool paletteFits = palette.count >= 0 && palette.count <= static_cast<std::int32_t>(kMaxPaletteEntries);
    const bool objectsFit = !shown.objects.empty() && shown.objects.size() <= kMaxShownObjects &&
                            std::all_of(shown.objects.begin(), shown.objects.end(),
                                        [](const ShownObject& object) { return fitsSegments(*object.bitmap); });
    return paletteFits && objectsFit;
}

}  // namespace

PresentationTimes computePresentationTimes(std::int32_t startMs, std::int32_t endMs, TickClock clock) {
    return presentationTimesAt(ticksOf(startMs, clock), ticksOf(endMs, clock));
}

YCrCb toYCrCb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { return fullRange601(red, green, blue); }

YCrCb toYCrCb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, PaletteColours colours) {
    return convertWith(colours, [&](auto convert) { return convert(red, green, blue); });
}

void toYCrCb(const Palette& palette, PaletteColours colours, std::span<YCrCb> out) {
    const std::size_t count = std::min(out.size(), static_cast<std::size_t>(std::clamp(palette.count, 0, kMaxPaletteColours)));
    convertWith(colours, [&](auto convert) {
        for (std::size_t k = 0; k < count; ++k) out[k] = convert(palette.red[k], palette.green[k], palette.blue[k]);
        return 0;
    });
}

PresentationTimes presentationTimesAt(std::int64_t startTicks, std::int64_t endTicks) {
    PresentationTimes times;
    times.startTicks = startTicks;
    times.startTicksMinus90 = startTicks - kWindowLeadTicks;
    times.startTicksMinus5643 = startTicks - kObjectReadyTicks;
    times.startTicksMinus5832 = startTicks - kPlaneClearTicks;
    times.endTicks = endTicks;
    times.endTicksMinus90 = endTicks - kWindowLeadTicks;
    return times;
}

DisplaySetsResult writeDisplaySets(ByteSink& stream, const Composition& composition, const Palette& palette,
                                   const RleBitmap& bitmap, const StreamOptions& options) {
    const ShownObject object{0, kLoneWindowId, composition.x, composition.y, composition.pictureWidth,
                             composition.pictureHeight, &bitmap};
    const ShownPictures shown{composition.videoWidth, composition.videoHeight, composition.forced, {&object, 1}};
    return writeDisplaySets(stream, computePresentationTimes(composition.startMs, composition.endMs, options.clock),
                            shown, palette, options.colours);
}

DisplaySetsResult writeDisplaySets(ByteSink& stream, const PresentationTimes& times, const ShownPictures& shown,
                                   const Palette& palette, PaletteColours colours) {
    constexpr DisplaySetsResult kRefused{DisplaySetsStatus::SinkRefused};
    if (!fitsSegments(palette, shown)) return {DisplaySetsStatus::BeyondSegments};

    const auto pdsBody = paletteBody(palette, shown, colours);
    const auto startPcs = startComposition(times, shown);
    const auto startWds = windowDefinition(times.startTicksMinus90, times.startTicksMinus5832, shown);
    const auto pdsHead = paletteHead(times, pdsBody.bytes().size());
    const auto startEnd = endOfSet(times.startTicksMinus5643);
    const auto clearPcs = clearComposition(times, shown);
    const auto clearWds = windowDefinition(times.endTicksMinus90, 0, shown);
    const auto clearEnd = endOfSet(times.endTicksMinus90);

    for (const auto& bytes : {startPcs.bytes(), startWds.bytes(), pdsHead.bytes(), pdsBody.bytes()})
        if (!stream.write(bytes)) return kRefused;
    for (const ShownObject& object : shown.objects)
        if (!writeObjectSegments(stream, times, object)) return kRefused;
    for (const auto& bytes : {startEnd.bytes(), clearPcs.bytes(), clearWds.bytes(), clearEnd.bytes()})
        if (!stream.write(bytes)) return kRefused;
    return {DisplaySetsStatus::Written};
}

std::array<ShownObject, 2> pairedObjects(const ShownObject& first, const ShownObject& second) {
    ShownObject a = first;
    ShownObject b = second;
    a.objectId = 0;
    a.windowId = 0;
    b.objectId = 1;
    b.windowId = 1;
    return {a, b};
}

}  // namespace kolvar
