// Writing RGBA pictures as PNG files with libspng, whole or row by row.
// A file named by its path appears whole or not at all (a temporary file
// beside it takes its name once complete).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/whole_file.h"

struct spng_ctx;

namespace kolvar::inspect {

// Writes the picture as an 8-bit RGBA PNG; false when the file cannot be
// created or any libspng step fails, leaving what stood at path as it was.
bool writeRgbaPng(const std::string& path, const RgbaImage& picture);
// The same into an open file, which the caller closes.
bool writeRgbaPng(std::FILE* file, const RgbaImage& picture);

// A PNG written one row at a time, so a tall picture never needs to be
// held whole. Rows are given as width * 4 bytes of R, G, B, A; an opaque
// PNG stores only R, G and B.
class PngRowWriter {
public:
    PngRowWriter() = default;
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    enum class Channels { Rgba, OpaqueRgb };
    // Starts the image in path's temporary file.
    bool open(const std::string& path, std::uint32_t width, std::uint32_t height, Channels channels = Channels::Rgba);
    // Starts the image in an open file, which the caller closes.
    bool open(std::FILE* file, std::uint32_t width, std::uint32_t height, Channels channels = Channels::Rgba);
    bool writeRow(std::span<const std::uint8_t> row);
    // Ends the image and, when opened with a path, gives the file its name;
    // false when anything failed (the path is then as it was).
    bool close();

private:
    void release();

    WholeFileOutput output_;
    spng_ctx* context_ = nullptr;
    bool failed_ = false;
    bool opaque_ = false;
    std::vector<std::uint8_t> rgbRow_;
};

}  // namespace kolvar::inspect
