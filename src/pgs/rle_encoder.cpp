#include "pgs/rle_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "image/colour_index.h"
#include "image/pixel_spans.h"


namespace kolvar {

namespace {

// The largest index that the one-byte codes carry (one pixel as its index
// byte, two as the byte twice); larger indices always take the three-byte
// form. The streams this program has always written depend on the cut-off.
constexpr std::int32_t kLastSingleByteIndex = 57;
// Runs shorter than this fit the six-bit length of the short forms.
constexpr std::int32_t kShortRunLimit = 64;
// Second-byte flags of the escaped codes (after 0x00): a 14-bit length,
// and an index other than 0 following the length.
constexpr std::int32_t kLongRunFlag = 0x40;
constexpr std::int32_t kColouredRunFlag = 0x80;

// Appends bytes to the bitmap's store and counts them; bytes beyond the
// store are counted only.
class CodeWriter {
public:
    explicit CodeWriter(RleBitmap& bitmap) : data_(bitmap.data.data()), storeSize_(bitmap.data.size()) {}

    // Appends one code; the store is checked once per code, not per byte.
    // Every store holds kRleStoreSize bytes, so the common test is against
    // a constant; only the code of a large picture goes the longer way.
    template <typename... Bytes>
    void code(Bytes... bytes) {
        constexpr std::uint64_t length = sizeof...(Bytes);
        if (count_ + length <= kLeastStoreSize) {
            std::uint8_t* out = data_ + count_;
            ((*out++ = lowByte(bytes)), ...);
            count_ += length;
        } else {
            const std::array<std::uint8_t, length> code{lowByte(bytes)...};
            putBeyondLeastStore(code.data(), length);
        }
    }
    std::uint64_t count() const { return count_; }

private:
    static std::uint8_t lowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

    // Out of line, so that the common path keeps its registers.
    [[gnu::noinline]] void putBeyondLeastStore(const std::uint8_t* code, std::uint64_t length) {
        for (std::uint64_t k = 0; k < length; ++k, ++count_)
            if (count_ < storeSize_) data_[count_] = code[k];
    }

    static constexpr auto kLeastStoreSize = static_cast<std::uint64_t>(kRleStoreSize);

    std::uint8_t* data_;
    std::uint64_t storeSize_;
    std::uint64_t count_ = 0;
};

// One code for a run of 1 to kMaxRunLength pixels.
void writeCode(CodeWriter& out, std::int32_t length, std::int32_t index) {
    if (length >= kShortRunLimit) {
        if (index == 0) {
            out.code(0, kLongRunFlag + (length >> 8), length);
        } else {
            out.code(0, kColouredRunFlag + kLongRunFlag + (length >> 8), length, index);
        }
    } else if (index == 0) {
        out.code(0, length);
    } else if (index > kLastSingleByteIndex || length > 2) {
        out.code(0, kColouredRunFlag + length, index);
    } else if (length == 2) {
        out.code(index, index);
    } else {
        out.code(index);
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

// The row's runs, then the end-of-line code. The row goes by spans of one
// index: a stretch of transparency, or of one colour, is looked up once.
void encodeRow(const std::uint8_t* row, std::int32_t width, const ColourIndex& lookup, std::int32_t count,
               CodeWriter& out, bool& sawTransparent) {
    const std::uint8_t* pixel = row;
    const std::uint8_t* const end = row + static_cast<std::size_t>(std::max(width, 0)) * 4;
    std::int32_t current = 0;
    std::int32_t length = 0;
    while (pixel != end) {
        const bool transparent = pixel[3] == 0;
        const std::uint8_t* spanEnd = transparent ? transparentSpanEnd(pixel, end) : colourSpanEnd(pixel, end);
        const std::int32_t index = pixelIndex(pixel, lookup, count, sawTransparent);
        const auto span = static_cast<std::int32_t>((spanEnd - pixel) / 4);
        if (length > 0 && index != current) {
            writeRun(out, length, current);
            length = 0;
        }
        current = index;
        length += span;
        pixel = spanEnd;
    }
    if (length > 0) writeRun(out, length, current);
    out.code(0, 0);
}

}  // namespace

RleStatus encodeRle(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap) {
    bitmap.byteCount = 0;
    bitmap.usesTransparentIndex = false;
    if (image.height <= 0) return RleStatus::Empty;

    const ColourIndex lookup(palette);
    const std::int32_t entries = std::clamp(palette.count, 0, kMaxPaletteColours);
    CodeWriter out(bitmap);
    bool sawTransparent = false;
    for (std::int32_t r = 0; r < image.height; ++r)
        encodeRow(image.row(r), image.width, lookup, entries, out, sawTransparent);

    // Only a picture far beyond anything the loader accepts could pass the
    // 32-bit range; it still fails the limit below.
    const std::uint64_t count = std::min<std::uint64_t>(out.count(), std::numeric_limits<std::int32_t>::max());
    bitmap.byteCount = static_cast<std::int32_t>(count);
    bitmap.usesTransparentIndex = sawTransparent;
    return bitmap.byteCount > bitmap.maxBytes ? RleStatus::TooLarge : RleStatus::Encoded;
}

}  // namespace kolvar
