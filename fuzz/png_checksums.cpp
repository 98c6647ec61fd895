/*
 * Walks the chunks after the 8-byte signature, reading each 4-byte big-endian length and having
 * test::updateChunkCrc rewrite that chunk's CRC.
 */
#include "png_checksums.h"

#include "support/png_writer.h"

namespace kolvar::fuzzing {

void makeChunkChecksumsGood(std::vector<std::uint8_t>& png) {
    constexpr std::size_t kSignatureBytes = 8;
    constexpr std::size_t kChunkFrameBytes = 12;  // length, type and CRC
    std::size_t offset = kSignatureBytes;
    while (offset + kChunkFrameBytes <= png.size()) {
        std::size_t length = 0;
        for (std::size_t k = 0; k < 4; ++k) length = length << 8 | png[offset + k];
        // A chunk whose length runs past the bytes left ends the walk, leaving it as it is; with
        // 30 bytes, offset 8 and length 11, 8 + 12 + 11 = 31 > 30.
        if (length > png.size() - offset - kChunkFrameBytes) return;
        test::updateChunkCrc(png, offset);
        offset += kChunkFrameBytes + length;
    }
}

}  // namespace kolvar::fuzzing
