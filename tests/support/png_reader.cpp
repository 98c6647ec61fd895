/*
 * Decodes a PNG file with libspng into 8-bit RGBA, with tRNS transparency turned into alpha. On
 * any failure the result has read false, zero sizes and possibly unfilled pixel bytes.
 */
#include "support/png_reader.h"

#include <spng.h>

#include <cstdio>
#include <memory>

namespace kolvar::test {

RgbaPng readPngAsRgba(const std::string& path) {
    RgbaPng png;
    // Both the file and the libspng context are closed or freed on every return path.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return png;
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), &spng_ctx_free);
    spng_ihdr header{};
    std::size_t size = 0;
    // The checks stop at the first failed call; size is the RGBA8 byte count of the whole decoded
    // image.
    if (!context || spng_set_png_file(context.get(), file.get()) != 0 || spng_get_ihdr(context.get(), &header) != 0 ||
        spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0)
        return png;
    png.rgba.resize(size);
    if (spng_decode_image(context.get(), png.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return png;
    // read and the sizes are set only once the whole image has decoded.
    png.read = true;
    png.width = header.width;
    png.height = header.height;
    return png;
}

}  // namespace kolvar::test
