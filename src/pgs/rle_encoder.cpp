#include "pgs/rle_encoder.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kolvar {

namespace {

// Indices above this never take the one- and two-byte forms.
constexpr std::int32_t kLastSingleByteIndex = 57;
constexpr std::int32_t kShortRunLimit = 64;

// A pixel's four bytes as one number; alpha in the top byte.
std::uint32_t packColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue) << 16 | static_cast<std::uint32_t>(alpha) << 24;
}

std::uint32_t packPixel(const std::uint8_t* pixel) { return packColour(pixel[0], pixel[1], pixel[2], pixel[3]); }

bool isTransparent(std::uint32_t colour) { return (colour >> 24) == 0; }

// Maps a visible colour to the index a search of the palette from entry 0
// would find, in time independent of the palette's size: an open-addressing
// hash with room for twice the largest palette. Key 0 (alpha 0) marks an
// empty slot; such colours are never looked up.
class PaletteLookup {
public:
    explicit PaletteLookup(const Palette& palette) : count_(std::clamp(palette.count, 0, 256)) {
        for (std::int32_t k = 0; k < count_; ++k) {
            const auto entry = static_cast<std::size_t>(k);
            const std::uint32_t colour =
                packColour(palette.red[entry], palette.green[entry], palette.blue[entry], palette.alpha[entry]);
            if (!isTransparent(colour)) insertFirst(colour, k);
        }
    }

    // The colour's entry, or the entry count when no entry has it.
    std::int32_t indexOf(std::uint32_t colour) const {
        for (std::uint32_t slot = slotOf(colour);; slot = (slot + 1) & kMask) {
            if (keys_[slot] == colour) return values_[slot];
            if (keys_[slot] == 0) return count_;
        }
    }

private:
    static constexpr std::uint32_t kSlots = 512;
    static constexpr std::uint32_t kMask = kSlots - 1;

    static std::uint32_t slotOf(std::uint32_t colour) { return (colour * 2654435761u) >> 23; }

    // A colour listed twice keeps its first entry, as the search would.
    void insertFirst(std::uint32_t colour, std::int32_t index) {
        std::uint32_t slot = slotOf(colour);
        while (keys_[slot] != 0) {
            if (keys_[slot] == colour) return;
            slot = (slot + 1) & kMask;
        }
        keys_[slot] = colour;
        values_[slot] = static_cast<std::int16_t>(index);
    }

    std::int32_t count_;
    std::array<std::uint32_t, kSlots> keys_{};
    std::array<std::int16_t, kSlots> values_{};
};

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

std::int32_t pixelIndex(std::uint32_t colour, const PaletteLookup& lookup, bool& sawTransparent) {
    if (isTransparent(colour)) {
        sawTransparent = true;
        return kTransparentIndex;
    }
    return lookup.indexOf(colour);
}

// The row's runs, then the end-of-line code. A pixel equal to its left
// neighbour needs no lookup.
void encodeRow(const std::uint8_t* row, std::int32_t width, const PaletteLookup& lookup, CodeWriter& out,
               bool& sawTransparent) {
    if (width > 0) {
        std::uint32_t previous = packPixel(row);
        std::int32_t current = pixelIndex(previous, lookup, sawTransparent);
        std::int32_t length = 1;
        for (std::int32_t x = 1; x < width; ++x) {
            const std::uint32_t colour = packPixel(row + static_cast<std::size_t>(x) * 4);
            if (colour == previous) {
                ++length;
                continue;
            }
            previous = colour;
            const std::int32_t index = pixelIndex(colour, lookup, sawTransparent);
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

    const PaletteLookup lookup(palette);
    CodeWriter out(bitmap);
    bool sawTransparent = false;
    for (std::int32_t r = 0; r < image.height; ++r)
        encodeRow(image.rows[static_cast<std::size_t>(r)], image.width, lookup, out, sawTransparent);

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
