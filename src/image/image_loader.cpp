#include "image/image_loader.h"

#include <utility>

namespace kolvar {

PngStatus loadImage(const char* imagePath, RgbaImage& image) {
    image.release();
    DecodedPng decoded = decodePng(imagePath);
    if (decoded.status != PngStatus::Decoded) return decoded.status;
    // The decoder's limits keep both sides within 65535 and the byte count
    // within a signed 32-bit value.
    image.width = static_cast<std::int32_t>(decoded.width);
    image.height = static_cast<std::int32_t>(decoded.height);
    image.pixels = std::move(decoded.rgba);
    return PngStatus::Decoded;
}

}  // namespace kolvar
