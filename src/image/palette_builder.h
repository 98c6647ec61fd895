// The exact palette of a picture, reducing its colours first when needed.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "image/image.h"
#include "image/quantiser/quantiser.h"

namespace kolvar {

// The step that rewrites a picture with fewer colours (quantizeImage).
using ColourReduction = std::function<QuantiserReport(RgbaImage&)>;

// When a picture with more colours than the palette holds is reduced.
enum class ReductionRule {
    // Only when the first scan meets a transparent pixel before it has
    // counted the palette full: the rule streams have always been made by.
    TransparencyFirst,
    // Whenever the picture as it is does not fit the palette.
    Always,
};

enum class PaletteStatus {
    Built,           // the palette holds every visible colour
    TooManyColours,  // more than kMaxPaletteColours, even after any reduction
};

struct PaletteResult {
    PaletteStatus status = PaletteStatus::Built;
    std::int32_t colourCount = 0;  // the palette's count when built
    // Set when the picture was reduced first; the report of that reduction.
    std::optional<QuantiserReport> reduction;
};

// Builds the palette of the picture (which it may first quantise in place).
// Prints nothing: the caller reports the outcome.
PaletteResult buildPalette(RgbaImage& image, Palette& palette);

// The same with the colour reduction step given, so that it can be watched
// or replaced, and the rule for when it runs. It is called at most once.
PaletteResult buildPalette(RgbaImage& image, Palette& palette, const ColourReduction& reduceColours,
                           ReductionRule rule = ReductionRule::TransparencyFirst);

// The default reduction step with the rule given.
PaletteResult buildPalette(RgbaImage& image, Palette& palette, ReductionRule rule);

// Frees the last index of a full palette for transparency: of the two
// palette colours nearest each other (squared distance of the colours
// premultiplied by alpha, and of alpha), the later takes the earlier's
// colour in every pixel of the pictures. Building their palette again then
// gives 255 colours. Pictures of a palette that is not full are left as
// they are.
void mergeNearestColours(const Palette& palette, std::span<RgbaImage* const> pictures);

}  // namespace kolvar
