#include "pgs/rle_encoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "image/colour_index.h"

namespace kolvar {

namespace {

// Indices above this never take the one- and two-byte forms.
constexpr std::int32_t kLastSingleByteIndex = 57;
constexpr std::int32_t kShortRunLimit = 64;

// Appends bytes to the bitmap's store and counts them; bytes beyond the
// store are counted only.
class CodeWriter {
public:
    explicit CodeWriter(RleBitmap& bitmap) : data_(bitmap.data) {}

    void put(std::int32_t value) {
        if (count_ < kRleStoreSize) data_[static_cast<std::size_t>(count_)] = static_cast<std::uint8_t>(value & 0xFF);
        ++count_;
    }
    std::int64_t count() const { return count_; }

private:
    std::array<std::uint8_t, kRleStoreSize>& data_;
    std::int64_t count_ = 0;
};

// One code for a run of 1 to kMaxRunLength pixels.
void writeCode(CodeWriter& out, std::int32_t length, std::int32_t index) {
    if (length >= kShortRunLimit) {
        out.put(0);
        out.put((index == 0 ? 0x40 : 0xC0) + (length >> 8));
        out.put(length);
        if (index != 0) out.put(index);
    } else if (index == 0) {
        out.put(0);
        out.put(length);
    } else if (index > kLastSingleByteIndex || length > 2) {
        out.put(0);
        out.put(0x80 + length);
        out.put(index);
    } else {
        for (std::int32_t k = 0; k < length; ++k) out.put(index);
    }
}

void writeRun(CodeWriter& out, std::int32_t length, std::int32_t index) {
    for (; length > kMaxRunLength; length -= kMaxRunLength) writeCode(out, kMaxRunLength, index);
    writeCode(out, length, index);
}

// A pixel's index: the transparent index for alpha 0, else its palette
// entry, or the entry count when the palette lacks its colour.
std::int32_t pixelIndex(const std::uint8_t* pixel, const ColourIndex& lookup, std::int32_t count,
                        bool& sawTransparent) {
    if (pixel[3] == 0) {
        sawTransparent = true;
        return kTransparentIndex;
    }
    return lookup.indexOf(pixel, count);
}

// The row's runs, then the end-of-line code. A pixel equal to its left
// neighbour needs no lookup.
void encodeRow(const std::uint8_t* row, std::int32_t width, const ColourIndex& lookup, std::int32_t count,
               CodeWriter& out, bool& sawTransparent) {
    if (width > 0) {
        std::uint32_t previous = packColour(row);
        std::int32_t current = pixelIndex(row, lookup, count, sawTransparent);
        std::int32_t length = 1;
        for (std::int32_t x = 1; x < width; ++x) {
            const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            const std::uint32_t colour = packColour(pixel);
            if (colour == previous) {
                ++length;
                continue;
            }
            previous = colour;
            const std::int32_t index = pixelIndex(pixel, lookup, count, sawTransparent);
            if (index == current) {
                ++length;
                continue;
            }
            writeRun(out, length, current);
            current = index;
            length = 1;
        }
        writeRun(out, length, current);
    }
    out.put(0);
    out.put(0);
}

}  // namespace

std::int32_t encodeRle(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap, Console& console) {
    bitmap.byteCount = 0;
    bitmap.usesTransparentIndex = false;
    if (image.height <= 0) return 0;

    const ColourIndex lookup(palette);
    const std::int32_t entries = std::clamp(palette.count, 0, 256);
    CodeWriter out(bitmap);
    bool sawTransparent = false;
    for (std::int32_t r = 0; r < image.height; ++r)
        encodeRow(image.rows[static_cast<std::size_t>(r)], image.width, lookup, entries, out, sawTransparent);

    // Only a picture far beyond anything the loader accepts could pass the
    // 32-bit range; it still fails the limit below.
    const std::int64_t count = std::min<std::int64_t>(out.count(), std::numeric_limits<std::int32_t>::max());
    bitmap.byteCount = static_cast<std::int32_t>(count);
    bitmap.usesTransparentIndex = sawTransparent;
    if (bitmap.byteCount > kMaxRleBytes) {
        printOut(console, "Error: subtitle picture is very complicated. (%d byte)\n", bitmap.byteCount);
        printOut(console, "       It should be less than 65537 bytes.\n");
        console.keyPause();
        return 0;
    }
    return bitmap.byteCount;
}

}  // namespace kolvar
