// PNG loading over any bytes, and the picture steps for every picture that
// loads.
//
// The input is a PNG file (chunk checksums are made good before loading)
// followed by 17 bytes of subtitle settings. Checks: a load gives exactly
// the picture its result claims; the palette builder gives the same result,
// palette, picture and messages on every quantiser path this CPU has, and
// the same as the plain reference builder; the run-length code equals the
// reference encoder's and decodes back to each pixel's palette entry; and
// the display sets read back as eight well-formed segments carrying the
// settings, the palette and the code. Pictures above kMaxStepPixels are
// only loaded, to keep each run short.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/subtitle_messages.h"
#include "fuzz_check.h"
#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "image/quantiser/quantiser.h"
#include "memory_file.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "pgs_checks.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "platform/png_decoder.h"
#include "png_checksums.h"
#include "support/memory_sink.h"
#include "support/recording_console.h"
#include "support/reference_palette.h"
#include "support/rle_reference.h"

namespace kolvar::fuzzing {
namespace {

constexpr std::int64_t kMaxStepPixels = 128 * 128;
// Direct quantisation trains on every pixel once per path, and costs most
// of a run; small pictures show the paths' differences as well.
constexpr std::int64_t kMaxQuantisedPixels = 16 * 16;

struct Settings {
    std::int32_t startMs = 0;
    std::int32_t endMs = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool forced = false;
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
};

Settings takeSettings(FuzzedDataProvider& input) {
    Settings s;
    s.startMs = input.ConsumeIntegral<std::int32_t>();
    s.endMs = input.ConsumeIntegral<std::int32_t>();
    s.x = input.ConsumeIntegral<std::int16_t>();
    s.y = input.ConsumeIntegral<std::int16_t>();
    s.forced = input.ConsumeBool();
    s.videoWidth = input.ConsumeIntegral<std::uint16_t>();
    s.videoHeight = input.ConsumeIntegral<std::uint16_t>();
    return s;
}

void checkLoaded(PngStatus status, const RgbaImage& image) {
    if (status != PngStatus::Decoded) {
        FUZZ_CHECK(image.pixels.empty() && image.width == 0 && image.height == 0);
        return;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
    FUZZ_CHECK(image.rowCount() == image.height);
}

// What building a palette gives, messages included.
struct BuiltPalette {
    bool built = false;
    RgbaImage image;
    Palette palette;
    std::string out;
    std::string err;
};

bool samePalette(const Palette& a, const Palette& b) {
    return a.count == b.count && a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool sameResult(const BuiltPalette& a, const BuiltPalette& b) {
    return a.built == b.built && a.image.pixels == b.image.pixels && samePalette(a.palette, b.palette) &&
           a.out == b.out && a.err == b.err;
}

// The real builder with the driver's report of its result, or the plain
// reference builder, which prints the same report itself.
BuiltPalette paletteOf(const RgbaImage& image, const ColourReduction& reduce, bool reference = false) {
    BuiltPalette result;
    result.image = image;
    test::RecordingConsole console;
    if (reference) {
        result.built = test::referenceBuildPalette(result.image, "fuzz.png", result.palette, console, reduce);
    } else {
        const PaletteResult built = buildPalette(result.image, result.palette, reduce);
        FUZZ_CHECK(built.status != PaletteStatus::Built || built.colourCount == result.palette.count);
        result.built = reportPalette(built, "fuzz.png", result.image, console);
    }
    result.out = console.outText();
    result.err = console.errText();
    return result;
}

// One result on every path, equal to the reference builder's. The
// reference is handed the first path's reduction rather than running the
// quantiser once more.
BuiltPalette checkPaletteOnEveryPath(const RgbaImage& image) {
    const std::vector<QuantiserPath> paths = supportedQuantiserPaths();
    RgbaImage reduced;
    QuantiserReport report;
    const ColourReduction recorded = [&](RgbaImage& picture) {
        report = quantizeImage(picture, paths.front());
        reduced = picture;
        return report;
    };
    BuiltPalette first = paletteOf(image, recorded);
    const ColourReduction replayed = [&](RgbaImage& picture) {
        picture = reduced;
        return report;
    };
    FUZZ_CHECK(sameResult(first, paletteOf(image, replayed, true)));
    for (std::size_t k = 1; k < paths.size(); ++k) {
        const QuantiserPath path = paths[k];
        const ColourReduction onPath = [path](RgbaImage& picture) { return quantizeImage(picture, path); };
        FUZZ_CHECK(sameResult(first, paletteOf(image, onPath)));
    }
    return first;
}

// Colour reduction itself on every path: the same bits, at most 256 colours.
void checkQuantiserPaths(const RgbaImage& image) {
    const std::vector<QuantiserPath> paths = supportedQuantiserPaths();
    RgbaImage first = image;
    quantizeImage(first, paths.front());
    for (std::size_t k = 1; k < paths.size(); ++k) {
        RgbaImage other = image;
        quantizeImage(other, paths[k]);
        FUZZ_CHECK(other.pixels == first.pixels);
    }
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < first.pixels.size(); i += 4)
        colours.insert(std::uint32_t{first.pixels[i]} << 24 | std::uint32_t{first.pixels[i + 1]} << 16 |
                       std::uint32_t{first.pixels[i + 2]} << 8 | first.pixels[i + 3]);
    FUZZ_CHECK(colours.size() <= 256);
}

// Each pixel's code is its palette entry, or the transparent index.
void checkCodesMatchPixels(const RgbaImage& image, const Palette& palette, const RleBitmap& bitmap) {
    const auto indices = decodeRle(std::span(bitmap.data).first(static_cast<std::size_t>(bitmap.byteCount)),
                                   image.width, image.height);
    FUZZ_CHECK(indices.has_value());
    for (std::size_t i = 0; i < indices->size(); ++i) {
        const std::uint8_t* pixel = image.pixels.data() + i * 4;
        const int index = (*indices)[i];
        if (pixel[3] == 0) {
            FUZZ_CHECK(index == kTransparentIndex);
            continue;
        }
        FUZZ_CHECK(index < palette.count);
        FUZZ_CHECK(palette.red[index] == pixel[0] && palette.green[index] == pixel[1] &&
                   palette.blue[index] == pixel[2] && palette.alpha[index] == pixel[3]);
    }
}

// False when the picture encodes too large (after its message).
bool checkEncoding(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap) {
    test::RecordingConsole console, referenceConsole;
    const RleStatus status = encodeRle(image, palette, bitmap);
    const bool encoded = reportBitmap(status, bitmap, 1, console);
    auto reference = std::make_unique<RleBitmap>();
    const std::int32_t referenceCount = test::encodeRleReference(image, palette, *reference, referenceConsole);
    FUZZ_CHECK(encoded == (referenceCount != 0));
    FUZZ_CHECK(console.outText() == referenceConsole.outText());
    FUZZ_CHECK(console.pauses() == referenceConsole.pauses());
    FUZZ_CHECK(bitmap.byteCount == reference->byteCount);
    if (!encoded) {
        FUZZ_CHECK(status == RleStatus::TooLarge && bitmap.byteCount > kMaxRleBytes);
        return false;
    }
    FUZZ_CHECK(status == RleStatus::Encoded);
    FUZZ_CHECK(std::equal(bitmap.data.begin(), bitmap.data.begin() + bitmap.byteCount, reference->data.begin()));
    checkCodesMatchPixels(image, palette, bitmap);
    return true;
}

void checkDisplaySets(const Settings& s, const RgbaImage& image, const Palette& palette, const RleBitmap& bitmap) {
    Composition composition;
    composition.startMs = s.startMs;
    composition.endMs = s.endMs;
    composition.videoWidth = s.videoWidth;
    composition.videoHeight = s.videoHeight;
    composition.x = s.x;
    composition.y = s.y;
    composition.forced = s.forced;
    composition.pictureWidth = image.width;
    composition.pictureHeight = image.height;
    test::MemorySink sink;
    FUZZ_CHECK(writeDisplaySets(sink, composition, palette, bitmap));

    std::span<const std::uint8_t> stream(sink.bytes());
    const std::optional<SubtitleSegments> read = readSubtitleSegments(stream);
    FUZZ_CHECK(read.has_value() && stream.empty());
    const PresentationTimes times = computePresentationTimes(s.startMs, s.endMs);
    FUZZ_CHECK(read->startTicks == static_cast<std::uint32_t>(times.startTicks));
    FUZZ_CHECK(read->endTicks == static_cast<std::uint32_t>(times.endTicks));
    FUZZ_CHECK(read->videoWidth == s.videoWidth && read->videoHeight == s.videoHeight);
    FUZZ_CHECK(read->x == (s.x & 0xFFFF) && read->y == (s.y & 0xFFFF) && read->forced == s.forced);
    FUZZ_CHECK(read->width == image.width && read->height == image.height);
    std::vector<std::array<std::uint8_t, 5>> entries;
    for (int k = 0; k < palette.count; ++k) {
        const YCrCb c = toYCrCb(palette.red[k], palette.green[k], palette.blue[k]);
        entries.push_back({static_cast<std::uint8_t>(k), c.y, c.cr, c.cb, palette.alpha[k]});
    }
    if (bitmap.usesTransparentIndex && palette.count < 256) entries.push_back({255, 16, 128, 128, 0});
    FUZZ_CHECK(read->paletteEntries == entries);
    FUZZ_CHECK(std::equal(read->objectData.begin(), read->objectData.end(), bitmap.data.begin(),
                          bitmap.data.begin() + bitmap.byteCount) &&
               read->objectData.size() == static_cast<std::size_t>(bitmap.byteCount));
}

void checkPictureSteps(const RgbaImage& image, const Settings& settings) {
    const BuiltPalette built = checkPaletteOnEveryPath(image);
    // Pictures the builder reduced were just reduced on every path.
    const bool reduced = !built.err.empty();
    if (!reduced && std::int64_t{image.width} * image.height <= kMaxQuantisedPixels) checkQuantiserPaths(image);
    if (!built.built) return;
    auto bitmap = std::make_unique<RleBitmap>();
    if (!checkEncoding(built.image, built.palette, *bitmap)) return;
    checkDisplaySets(settings, built.image, built.palette, *bitmap);
}

}  // namespace
}  // namespace kolvar::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kolvar;
    FuzzedDataProvider input(data, size);
    const fuzzing::Settings settings = fuzzing::takeSettings(input);  // taken from the end
    std::vector<std::uint8_t> png = input.ConsumeRemainingBytes<std::uint8_t>();
    fuzzing::makeChunkChecksumsGood(png);
    const fuzzing::MemoryFile file(png);

    const DecodedPng decoded = decodePng(file.path().c_str());
    FUZZ_CHECK(decoded.status == PngStatus::Decoded || decoded.rgba.empty());
    RgbaImage image;
    const PngStatus status = loadImage(file.path().c_str(), image);
    fuzzing::checkLoaded(status, image);
    FUZZ_CHECK(status == decoded.status);
    FUZZ_CHECK(decoded.rgba == image.pixels);
    if (status == PngStatus::Decoded && std::int64_t{image.width} * image.height <= fuzzing::kMaxStepPixels)
        fuzzing::checkPictureSteps(image, settings);
    return 0;
}
