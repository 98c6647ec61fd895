// Colour reduction of a picture to at most 256 colours.
//
// A one-dimensional self-organising map of 256 neurons is trained on the
// picture's own pixels; its neurons then become the colours, and every pixel
// is replaced by its nearest one. The colour channels are learned in a gamma
// space (exponent 1.8), alpha stays linear, and colour differences are
// weighted by opacity, so transparent pixels compete on alpha alone.
//
// Every step is defined in double precision in a fixed operation order, and
// the result must not depend on the compiler or the CPU: the vector paths
// below give the same bits as the portable one. The design, and the proofs
// the fast paths rest on, are in docs/quantiser.md.
#pragma once

#include <vector>

#include "image/image.h"

namespace kolvar {

// The neighbourhood radius training starts with, an eighth of the network:
// wide enough that early samples pull the whole grey ramp of the seed along.
// Decays only shrink it.
inline constexpr int kMaxNeighbourReach = 32;

// The vector instructions the training's hot loops use. Every path gives
// the same bits; the portable one runs anywhere.
enum class QuantiserPath { Portable, Avx2, Avx512 };

// The x86 kernels are built for x86-64 alone (the build adds their sources
// there only); elsewhere their paths are never supported.
#if defined(__x86_64__)
#define KOLVAR_QUANTISER_X86 1
#else
#define KOLVAR_QUANTISER_X86 0
#endif

bool quantiserPathSupported(QuantiserPath path);
// The widest path this CPU runs.
QuantiserPath widestQuantiserPath();
// Every path this CPU can run, narrowest first.
std::vector<QuantiserPath> supportedQuantiserPaths();
const char* quantiserPathName(QuantiserPath path);

// What a colour reduction reports for its two progress lines: the
// neighbourhood radius training began with and the final learning rate as a
// fraction (in single precision, as the line shows it).
struct QuantiserReport {
    int initialRadius = kMaxNeighbourReach;
    float finalAlpha = 1.0f;
};

// Rewrites every pixel of the picture in place so that it holds at most 256
// distinct colours. Prints nothing; the caller reports the result.
QuantiserReport quantizeImage(RgbaImage& image);
// The same on a chosen vector path, which must be supported.
QuantiserReport quantizeImage(RgbaImage& image, QuantiserPath path);

}  // namespace kolvar
