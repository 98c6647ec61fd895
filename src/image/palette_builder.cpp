#include "image/palette_builder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "image/colour_index.h"
#include "image/pixel_spans.h"
#include "image/quantiser/quantiser.h"

namespace kolvar {

namespace {

// Collects the visible colours of a picture in order of first occurrence.
// Lookups go through a hash of the colour rather than a search of the
// palette, and a stretch of one colour is looked up once.
class ColourScan {
public:
    explicit ColourScan(Palette& palette) : palette_(palette) {}

    void restart() {
        palette_ = Palette{};
        index_.clear();
        sawTransparent_ = false;
    }

    // Scans one row; false at once when a colour would be the 257th.
    // Transparent pixels seen before that moment are noted. The row goes by
    // stretches of transparency or of one colour, each looked up once.
    bool scanRow(const std::uint8_t* row, std::int32_t width) {
        const std::uint8_t* pixel = row;
        const std::uint8_t* const end = row + static_cast<std::size_t>(std::max(width, 0)) * 4;
        while (pixel != end) {
            if (pixel[3] == 0) {
                sawTransparent_ = true;
                pixel = transparentSpanEnd(pixel, end);
                continue;
            }
            if (!takeColour(pixel)) return false;
            pixel = colourSpanEnd(pixel, end);
        }
        return true;
    }

    bool full() const { return palette_.count == kMaxPaletteColours; }
    bool sawTransparent() const { return sawTransparent_; }

private:
    // False when the pixel's colour is new and the palette already full.
    bool takeColour(const std::uint8_t* pixel) {
        const std::uint32_t colour = packColour(pixel);
        if (index_.find(colour) != ColourIndex::kAbsent) return true;
        if (full()) return false;
        addColour(pixel, colour);
        return true;
    }

    void addColour(const std::uint8_t* pixel, std::uint32_t colour) {
        const int i = palette_.count++;
        palette_.red[i] = pixel[0];
        palette_.green[i] = pixel[1];
        palette_.blue[i] = pixel[2];
        palette_.alpha[i] = pixel[3];
        index_.insert(colour, i);
    }

    Palette& palette_;
    ColourIndex index_;
    bool sawTransparent_ = false;
};

struct Survey {
    std::int32_t rowsRead = 0;
    bool extraColour = false;  // stopped at a 257th colour
};

// The survey stops at a 257th colour, and at the end of any row after which
// the palette is full.
Survey surveyColours(const RgbaImage& image, ColourScan& scan) {
    scan.restart();
    Survey survey;
    const std::int32_t rows = image.rowCount();
    while (survey.rowsRead < rows) {
        survey.extraColour = !scan.scanRow(image.row(survey.rowsRead++), image.width);
        if (survey.extraColour || scan.full()) break;
    }
    return survey;
}

// Scans the rows from firstRow on, with no stop at row ends. The whole
// picture must fit: at most 256 colours, and at most 255 when a transparent
// pixel needs index 255.
bool finalPassFits(const RgbaImage& image, ColourScan& scan, std::int32_t firstRow) {
    const std::int32_t rows = image.rowCount();
    for (std::int32_t r = firstRow; r < rows; ++r)
        if (!scan.scanRow(image.row(r), image.width)) return false;
    return !(scan.sawTransparent() && scan.full());
}

// Reduces the picture and judges it afresh.
PaletteResult reduceAndFit(RgbaImage& image, ColourScan& scan, const ColourReduction& reduceColours) {
    PaletteResult result;
    result.reduction = reduceColours(image);
    scan.restart();
    result.status = finalPassFits(image, scan, 0) ? PaletteStatus::Built : PaletteStatus::TooManyColours;
    return result;
}

// Transparency with a full palette leaves no index for transparent pixels:
// the picture is reduced and judged afresh. Otherwise the picture is
// unchanged, and the final pass, being the same scan of the same pixels,
// would repeat the survey up to where it stopped; it goes on from there.
PaletteResult fitPalette(RgbaImage& image, ColourScan& scan, const ColourReduction& reduceColours) {
    const auto statusOf = [](bool fits) { return fits ? PaletteStatus::Built : PaletteStatus::TooManyColours; };
    const Survey survey = surveyColours(image, scan);
    if (scan.sawTransparent() && scan.full()) return reduceAndFit(image, scan, reduceColours);
    // On an extra colour the final pass would stop at that same pixel.
    if (survey.extraColour) return {PaletteStatus::TooManyColours, 0, std::nullopt};
    return {statusOf(finalPassFits(image, scan, survey.rowsRead)), 0, std::nullopt};
}

// The whole picture is scanned as it is; only when it does not fit is it
// reduced, wherever its transparent pixels are.
PaletteResult fitPaletteAlways(RgbaImage& image, ColourScan& scan, const ColourReduction& reduceColours) {
    scan.restart();
    if (finalPassFits(image, scan, 0)) return {PaletteStatus::Built, 0, std::nullopt};
    return reduceAndFit(image, scan, reduceColours);
}

// The squared distance of two palette colours as they are seen: colours
// premultiplied by alpha (in 255ths), and alpha.
std::int64_t seenDistance(const Palette& palette, std::int32_t a, std::int32_t b) {
    const auto premultiplied = [&](const std::array<std::uint8_t, kMaxPaletteColours>& channel, std::int32_t i) {
        return std::int64_t{channel[i]} * palette.alpha[i];
    };
    std::int64_t sum = 0;
    for (const auto* channel : {&palette.red, &palette.green, &palette.blue}) {
        const std::int64_t d = premultiplied(*channel, a) - premultiplied(*channel, b);
        sum += d * d;
    }
    const std::int64_t alpha = (std::int64_t{palette.alpha[a]} - palette.alpha[b]) * 255;
    return sum + alpha * alpha;
}

}  // namespace

void mergeNearestColours(const Palette& palette, std::span<RgbaImage* const> pictures) {
    if (palette.count < kMaxPaletteColours) return;
    std::int32_t kept = 0;
    std::int32_t merged = 1;
    std::int64_t nearest = seenDistance(palette, kept, merged);
    for (std::int32_t a = 0; a < palette.count; ++a)
        for (std::int32_t b = a + 1; b < palette.count; ++b)
            if (const std::int64_t d = seenDistance(palette, a, b); d < nearest) {
                nearest = d;
                kept = a;
                merged = b;
            }
    const std::array<std::uint8_t, 4> from{palette.red[merged], palette.green[merged], palette.blue[merged],
                                           palette.alpha[merged]};
    const std::array<std::uint8_t, 4> to{palette.red[kept], palette.green[kept], palette.blue[kept],
                                         palette.alpha[kept]};
    for (RgbaImage* picture : pictures) {
        const std::int32_t rows = picture->rowCount();
        for (std::int32_t r = 0; r < rows; ++r) {
            std::uint8_t* pixel = picture->row(r);
            for (std::int32_t k = 0; k < picture->width; ++k, pixel += 4)
                if (std::equal(from.begin(), from.end(), pixel)) std::copy(to.begin(), to.end(), pixel);
        }
    }
}

PaletteResult buildPalette(RgbaImage& image, Palette& palette) {
    return buildPalette(image, palette, ReductionRule::TransparencyFirst);
}

PaletteResult buildPalette(RgbaImage& image, Palette& palette, ReductionRule rule) {
    const auto reduceColours = [](RgbaImage& picture) { return quantizeImage(picture); };
    return buildPalette(image, palette, reduceColours, rule);
}

PaletteResult buildPalette(RgbaImage& image, Palette& palette, const ColourReduction& reduceColours,
                           ReductionRule rule) {
    ColourScan scan(palette);
    PaletteResult result = rule == ReductionRule::Always ? fitPaletteAlways(image, scan, reduceColours)
                                                         : fitPalette(image, scan, reduceColours);
    if (result.status == PaletteStatus::Built) result.colourCount = palette.count;
    return result;
}

}  // namespace kolvar
