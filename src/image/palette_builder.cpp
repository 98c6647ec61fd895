#include "image/palette_builder.h"

#include <algorithm>
#include <string>

#include "image/colour_index.h"
#include "image/pixel_spans.h"
#include "image/quantiser.h"

namespace kolvar {

namespace {

constexpr int kMaxColours = 256;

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

    bool full() const { return palette_.count == kMaxColours; }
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

std::size_t rowCount(const RgbaImage& image) {
    return std::min(static_cast<std::size_t>(std::max(image.height, 0)), image.rows.size());
}

struct Survey {
    std::size_t rowsRead = 0;
    bool extraColour = false;  // stopped at a 257th colour
};

// The survey stops at a 257th colour, and at the end of any row after which
// the palette is full.
Survey surveyColours(const RgbaImage& image, ColourScan& scan) {
    scan.restart();
    Survey survey;
    while (survey.rowsRead < rowCount(image)) {
        survey.extraColour = !scan.scanRow(image.rows[survey.rowsRead++], image.width);
        if (survey.extraColour || scan.full()) break;
    }
    return survey;
}

// Scans the rows from firstRow on, with no stop at row ends. The whole
// picture must fit: at most 256 colours, and at most 255 when a transparent
// pixel needs index 255.
bool finalPassFits(const RgbaImage& image, ColourScan& scan, std::size_t firstRow) {
    for (std::size_t r = firstRow; r < rowCount(image); ++r)
        if (!scan.scanRow(image.rows[r], image.width)) return false;
    return !(scan.sawTransparent() && scan.full());
}

// Transparency with a full palette leaves no index for transparent pixels:
// the picture is reduced and judged afresh. Otherwise the picture is
// unchanged, and the final pass, being the same scan of the same pixels,
// would repeat the survey up to where it stopped; it goes on from there.
bool paletteFits(RgbaImage& image, Console& console, ColourScan& scan, const ColourReduction& reduceColours) {
    const Survey survey = surveyColours(image, scan);
    if (scan.sawTransparent() && scan.full()) {
        const QuantiserReport report = reduceColours(image);
        printErr(console, "beginning 1D learning: initial radius=%d\n", report.initialRadius);
        printErr(console, "finished 1D learning: final alpha=%f !\n", static_cast<double>(report.finalAlpha));
        scan.restart();
        return finalPassFits(image, scan, 0);
    }
    if (survey.extraColour) return false;  // the final pass would stop at that same pixel
    return finalPassFits(image, scan, survey.rowsRead);
}

}  // namespace

bool buildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console) {
    const auto reduceColours = [](RgbaImage& picture) { return quantizeImage(picture); };
    return buildPalette(image, imageName, palette, console, reduceColours);
}

bool buildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console,
                  const ColourReduction& reduceColours) {
    const std::string name(imageName);
    ColourScan scan(palette);
    if (!paletteFits(image, console, scan, reduceColours)) {
        printOut(console, "Error: the png file \"%s\" has more than 256 colors\n", name.c_str());
        console.keyPause();
        return false;
    }
    printOut(console, "Info: the png file \"%s\" has %d color(s); size: %dx%d\n", name.c_str(), palette.count,
             image.width, image.height);
    return true;
}

}  // namespace kolvar
