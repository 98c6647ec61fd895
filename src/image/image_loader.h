// Decoding a picture file into the current RgbaImage.
#pragma once

#include "image/image.h"
#include "platform/png_decoder.h"

namespace kolvar {

// Decodes the picture at imagePath into image. Returns PngStatus::Decoded
// when the picture can be used; otherwise the reason it cannot, and the
// image is left empty.
PngStatus loadImage(const char* imagePath, RgbaImage& image);

}  // namespace kolvar
