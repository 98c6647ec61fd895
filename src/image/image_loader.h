// Decoding a picture file into the current RgbaImage.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace kolvar {

// Start and stop the image platform around a run. PNG decoding needs no
// process-wide set-up here, so both only mark the run's bounds.
void startImageDecoding();
void stopImageDecoding();

// Decodes the picture at imagePath into image. Returns width * height * 4
// when the picture can be used, 0 (and prints nothing) when it cannot.
std::int32_t loadImage(const char* imagePath, RgbaImage& image);

}  // namespace kolvar
