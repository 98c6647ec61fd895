// The two pictures every benchmark measures: a cropped line of plain text
// (1600 x 80) and a full 1920 x 1080 frame with that line near the bottom.
// Plain text keeps the colours under 256, so no colour reduction runs.
#pragma once

#include <string>

#include "support/png_writer.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar::bench {

inline const RgbaImage& textLine() {
    static const RgbaImage picture = test::makeTextLine(1600, 80, test::TextStyle::Plain);
    return picture;
}

inline const RgbaImage& fullFrame() {
    static const RgbaImage picture = test::makeFullFrame(1920, 1080, 1600, 80, test::TextStyle::Plain);
    return picture;
}

// The picture as a PNG file in its own temporary directory.
class PngOnDisk {
public:
    explicit PngOnDisk(const RgbaImage& picture)
        : path_(directory_.file("picture.png")), written_(test::writePng(path_, picture)) {}
    const std::string& path() const { return path_; }
    bool written() const { return written_; }

private:
    test::TempDir directory_;
    std::string path_;
    bool written_;
};

}  // namespace kolvar::bench
