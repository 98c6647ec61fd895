#include "image/image_loader.h"

#include <new>
#include <utility>

#include "platform/png_decoder.h"

namespace kolvar {

void startImageDecoding() {}

void stopImageDecoding() {}

std::int32_t loadImage(const char* imagePath, RgbaImage& image) {
    image.release();
    DecodedPng decoded = decodePng(imagePath);
    if (decoded.status != PngStatus::Decoded) return 0;
    // The decoder's limits keep both sides within 65535 and the byte count
    // within a signed 32-bit value.
    image.width = static_cast<std::int32_t>(decoded.width);
    image.height = static_cast<std::int32_t>(decoded.height);
    image.pixels = std::move(decoded.rgba);
    try {
        image.fillRowTable();
    } catch (const std::bad_alloc&) {
        image.release();
        return 0;
    }
    return image.height * image.width * 4;
}

}  // namespace kolvar
