/*
 * Turns a picture into run-length codes of palette indices, row by row. Each pixel is looked up,
 * equal neighbouring indices form a run, runs over 16383 are split, and every row, empty ones too,
 * ends with two zero bytes. The stream is built in a vector and copied into bitmap.data as far as
 * it fits, while byteCount keeps its full length for the size check.
 */
#include "support/rle_reference.h"

#include <algorithm>
#include <vector>

namespace kolvar::test {

namespace {

// First entry with the pixel's four bytes, else the entry count; a fully
// transparent pixel is 255 whatever the search found.
std::int32_t searchIndex(const std::uint8_t* pixel, const Palette& palette) {
    std::int32_t index = palette.count;
    for (std::int32_t k = 0; k < palette.count; ++k) {
        const auto e = static_cast<std::size_t>(k);
        if (palette.red[e] == pixel[0] && palette.green[e] == pixel[1] && palette.blue[e] == pixel[2] &&
            palette.alpha[e] == pixel[3]) {
            index = k;
            break;
        }
    }
    if (pixel[3] == 0) index = 255;
    return index;
}

// Index 0, or a run of 64 or more, starts with a zero byte and a length field; runs of 64 or more
// put their high bits under 0x40 for index 0 or under 0xC0 with the index after. Runs of 1 or 2 of
// indices 1..57 are bare index bytes, and other short runs are 0, 0x80+length, index. For example,
// length 300 with index 5 gives 00 C1 2C 05.
void emitCode(std::vector<std::uint8_t>& out, std::int32_t length, std::int32_t index) {
    const auto put = [&out](std::int32_t value) { out.push_back(static_cast<std::uint8_t>(value & 0xFF)); };
    if (length >= 64 && index == 0) {
        put(0), put(0x40 + (length >> 8)), put(length & 0xFF);
    } else if (length >= 64) {
        put(0), put(0xC0 + (length >> 8)), put(length & 0xFF), put(index);
    } else if (index == 0) {
        put(0), put(length);
    } else if (index > 57) {
        put(0), put(0x80 + length), put(index);
    } else if (length == 1) {
        put(index);
    } else if (length == 2) {
        put(index), put(index);
    } else {
        put(0), put(0x80 + length), put(index);
    }
}

void emitRun(std::vector<std::uint8_t>& out, std::int32_t length, std::int32_t index) {
    // 16383 is 0x3FFF, the largest length whose high bits fit beside the flag, since 0xC0+0x3F is
    // 0xFF. A run of 20000 becomes 16383, then 3617.
    while (length > 16383) {
        emitCode(out, 16383, index);
        length -= 16383;
    }
    emitCode(out, length, index);
}

}  // namespace

std::int32_t encodeRleReference(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap,
                                Console& console) {
    bitmap.byteCount = 0;
    bitmap.usesTransparentIndex = false;
    if (image.height <= 0) return 0;

    std::vector<std::uint8_t> out;
    for (std::int32_t r = 0; r < image.height; ++r) {
        const std::uint8_t* row = image.row(r);
        if (image.width > 0) {
            std::int32_t current = searchIndex(row, palette);
            std::int32_t length = 1;
            for (std::int32_t x = 1; x < image.width; ++x) {
                const std::int32_t index = searchIndex(row + x * 4, palette);
                if (index == current) {
                    ++length;
                } else {
                    emitRun(out, length, current);
                    current = index;
                    length = 1;
                }
            }
            emitRun(out, length, current);
        }
        out.push_back(0);
        out.push_back(0);
        for (std::int32_t x = 0; x < image.width; ++x)
            if (row[x * 4 + 3] == 0) bitmap.usesTransparentIndex = true;
    }

    const std::size_t stored = std::min(out.size(), bitmap.data.size());
    std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(stored), bitmap.data.begin());
    bitmap.byteCount = static_cast<std::int32_t>(out.size());
    // Past 65524 bytes the error prints, the console waits for a key and 0 is returned, while
    // byteCount keeps the true size.
    if (bitmap.byteCount > 65524) {
        printOut(console, "Error: subtitle picture is very complicated. (%d byte)\n", bitmap.byteCount);
        printOut(console, "       It should be less than 65537 bytes.\n");
        console.keyPause();
        return 0;
    }
    return bitmap.byteCount;
}

}  // namespace kolvar::test
