/*
 * Builds the palette in two scans with the Scan helper, which gives each new visible colour the
 * next free entry and records fully transparent pixels only as a flag. If the first scan saw
 * transparency and filled all 256 entries before stopping, reduceColours rewrites the picture and
 * its report lines are printed. The second scan, over the possibly reduced picture, decides the
 * result and the messages.
 */
#include "support/reference_palette.h"

#include <string>

namespace kolvar::test {

namespace {

enum class PixelOutcome { Known, Added, Overflow };

struct Scan {
    Palette& palette;
    bool sawTransparent = false;

    // Both scans start from an empty palette with every entry zeroed.
    void restart() {
        palette.count = 0;
        palette.red.fill(0);
        palette.green.fill(0);
        palette.blue.fill(0);
        palette.alpha.fill(0);
        sawTransparent = false;
    }

    bool matches(int i, const std::uint8_t* p) const {
        return palette.red[i] == p[0] && palette.green[i] == p[1] && palette.blue[i] == p[2] &&
               palette.alpha[i] == p[3];
    }

    PixelOutcome visit(const std::uint8_t* p) {
        if (p[3] == 0) {
            sawTransparent = true;
            return PixelOutcome::Known;
        }
        for (int i = 0; i < palette.count; ++i)
            if (matches(i, p)) return PixelOutcome::Known;
        // A new colour when all 256 entries are used is the overflow; the palette is left
        // unchanged.
        if (palette.count == 256) return PixelOutcome::Overflow;
        const int i = palette.count++;
        palette.red[i] = p[0];
        palette.green[i] = p[1];
        palette.blue[i] = p[2];
        palette.alpha[i] = p[3];
        return PixelOutcome::Added;
    }
};

}  // namespace

bool referenceBuildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console,
                           const ColourReduction& reduceColours) {
    const std::string name(imageName);
    Scan scan{palette};

    scan.restart();
    bool stop = false;
    for (std::int32_t y = 0; y < image.height && !stop; ++y) {
        for (std::int32_t x = 0; x < image.width && !stop; ++x)
            stop = scan.visit(image.row(y) + x * 4) == PixelOutcome::Overflow;
        // Checked once per row: a row that fills entry 256 still runs to its end unless another
        // new colour overflows.
        if (palette.count == 256) stop = true;
    }
    if (scan.sawTransparent && palette.count == 256) {
        const QuantiserReport report = reduceColours(image);
        printErr(console, "beginning 1D learning: initial radius=%d\n", report.initialRadius);
        printErr(console, "finished 1D learning: final alpha=%f !\n", static_cast<double>(report.finalAlpha));
    }

    scan.restart();
    bool failed = false;
    for (std::int32_t y = 0; y < image.height && !failed; ++y)
        for (std::int32_t x = 0; x < image.width && !failed; ++x)
            failed = scan.visit(image.row(y) + x * 4) == PixelOutcome::Overflow;
    // Also fails when the reduced picture still has transparent pixels alongside 256 visible
    // colours.
    if (failed || (scan.sawTransparent && palette.count == 256)) {
        printOut(console, "Error: the png file \"%s\" has more than 256 colors\n", name.c_str());
        console.keyPause();
        return false;
    }
    printOut(console, "Info: the png file \"%s\" has %d color(s); size: %dx%d\n", name.c_str(), palette.count,
             image.width, image.height);
    return true;
}

}  // namespace kolvar::test
