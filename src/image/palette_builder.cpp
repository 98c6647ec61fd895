#include "image/palette_builder.h"

#include <algorithm>
#include <string>

#include "image/colour_index.h"
#include "image/quantiser.h"

namespace kolvar {

namespace {

constexpr int kMaxColours = 256;

// Collects the visible colours of a picture in order of first occurrence.
// Lookups go through a hash of the colour rather than a search of the
// palette, and a run of one colour is looked up once.
class ColourScan {
public:
    explicit ColourScan(Palette& palette) : palette_(palette) {}

    void restart() {
        palette_ = Palette{};
        index_.clear();
        sawTransparent_ = false;
    }

    // Scans one row; false at once when a colour would be the 257th.
    bool scanRow(const std::uint8_t* row, std::int32_t width) {
        std::uint32_t previous = 0;  // alpha 0, so never equal to a visible colour
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            if (pixel[3] == 0) {
                sawTransparent_ = true;
                continue;
            }
            const std::uint32_t colour = packColour(pixel);
            if (colour == previous) continue;
            previous = colour;
            if (index_.find(colour) != ColourIndex::kAbsent) continue;
            if (palette_.count == kMaxColours) return false;
            addColour(pixel, colour);
        }
        return true;
    }

    bool full() const { return palette_.count == kMaxColours; }
    bool sawTransparent() const { return sawTransparent_; }

private:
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

// The survey stops at a 257th colour, and at the end of any row after which
// the palette is full. True when it found transparency and a full palette:
// the picture needs its colours reduced to leave index 255 free.
bool surveyCallsForReduction(const RgbaImage& image, ColourScan& scan) {
    scan.restart();
    for (std::size_t r = 0; r < rowCount(image); ++r)
        if (!scan.scanRow(image.rows[r], image.width) || scan.full()) break;
    return scan.sawTransparent() && scan.full();
}

// The whole picture must fit: at most 256 colours, and at most 255 when a
// transparent pixel needs index 255.
bool finalPassFits(const RgbaImage& image, ColourScan& scan) {
    scan.restart();
    for (std::size_t r = 0; r < rowCount(image); ++r)
        if (!scan.scanRow(image.rows[r], image.width)) return false;
    return !(scan.sawTransparent() && scan.full());
}

}  // namespace

bool buildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console) {
    return buildPalette(image, imageName, palette, console, quantizeImage);
}

bool buildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console,
                  const ColourReduction& reduceColours) {
    const std::string name(imageName);
    ColourScan scan(palette);
    if (surveyCallsForReduction(image, scan)) reduceColours(image, console);
    if (!finalPassFits(image, scan)) {
        printOut(console, "Error: the png file \"%s\" has more than 256 colors\n", name.c_str());
        console.keyPause();
        return false;
    }
    printOut(console, "Info: the png file \"%s\" has %d color(s); size: %dx%d\n", name.c_str(), palette.count,
             image.width, image.height);
    return true;
}

}  // namespace kolvar
