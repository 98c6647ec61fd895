/*
 * Writes PNGs for tests, including ones whose header disagrees with their data. encodePng passes a
 * RawPng's header, optional palette and tRNS, and raw bytes to libspng's encoder in buffer mode;
 * the RgbaImage overload fills a RawPng for it, and writePng and writePngRaw save the result. The
 * other helpers edit encoded bytes directly: findChunk walks the chunks, while insertChunk and
 * updateChunkCrc keep CRCs valid with a local CRC-32. pngHeaderOnly and pngClaimingMoreRows build
 * on these.
 */
#include "support/png_writer.h"

#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kolvar::test {

namespace {

struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using ContextPtr = std::unique_ptr<spng_ctx, ContextFreer>;

// The bitwise CRC-32 that PNG chunks use: reflected polynomial 0xEDB88320, starting from all ones
// and inverted at the end.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only for a set bit.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// The caller must ensure four bytes exist at offset.
std::uint32_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 | static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

void putBigEndian(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Length, type, data and CRC, built in a buffer of the final size.
std::vector<std::uint8_t> makeChunk(std::string_view type, std::span<const std::uint8_t> data) {
    // 12 bytes cover the 4-byte length, the 4-byte type and the 4-byte CRC around the data.
    std::vector<std::uint8_t> chunk(12 + data.size());
    putBigEndian(chunk.data(), static_cast<std::uint32_t>(data.size()));
    // Exactly four characters are copied, so type must be at least four long.
    std::copy(type.begin(), type.begin() + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The CRC covers the type and data but not the length, as PNG requires.
    putBigEndian(chunk.data() + 8 + data.size(), crc32(std::span(chunk).subspan(4, 4 + data.size())));
    return chunk;
}

// Palette entries are given alpha 255 here; per-entry transparency goes through tRNS in
// setTransparency.
bool setPalette(spng_ctx* context, const RawPng& png) {
    spng_plte palette{};
    palette.n_entries = static_cast<std::uint32_t>(png.palette.size());
    for (std::size_t i = 0; i < png.palette.size() && i < 256; ++i)
        palette.entries[i] = {png.palette[i][0], png.palette[i][1], png.palette[i][2], 255};
    return spng_set_plte(context, &palette) == 0;
}

bool setTransparency(spng_ctx* context, const PngTransparency& given) {
    spng_trns transparency{};
    transparency.gray = given.grey;
    transparency.red = given.red;
    transparency.green = given.green;
    transparency.blue = given.blue;
    transparency.n_type3_entries = static_cast<std::uint32_t>(given.paletteAlpha.size());
    for (std::size_t i = 0; i < given.paletteAlpha.size() && i < 256; ++i)
        transparency.type3_alpha[i] = given.paletteAlpha[i];
    return spng_set_trns(context, &transparency) == 0;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const RawPng& png) {
    // A null context makes the function return empty, like every other failure below.
    ContextPtr context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return {};
    // Buffer mode makes libspng keep the encoded file in memory for spng_get_png_buffer.
    if (spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0) return {};
    // The fields are, in order, width, height, bit depth, colour type, compression, filter and
    // interlace, where 1 selects Adam7.
    spng_ihdr header{png.width, png.height, png.bitDepth, static_cast<std::uint8_t>(png.colourType), 0, 0,
                     static_cast<std::uint8_t>(png.interlaced ? 1 : 0)};
    if (spng_set_ihdr(context.get(), &header) != 0) return {};
    if (!png.palette.empty() && !setPalette(context.get(), png)) return {};
    if (png.transparency && !setTransparency(context.get(), *png.transparency)) return {};
    // SPNG_FMT_RAW takes the bytes as already laid out for the header's colour type and depth;
    // SPNG_ENCODE_FINALIZE completes the file.
    if (spng_encode_image(context.get(), png.bytes.data(), png.bytes.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE) != 0)
        return {};
    std::size_t length = 0;
    int error = 0;
    // The buffer is allocated by libspng and belongs to the caller, so it is released with free.
    std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(context.get(), &length, &error),
                                                       &std::free);
    // An empty result always means failure, which writePng and writePngRaw rely on.
    if (!buffer || error != 0) return {};
    const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(begin, begin + length);
}

std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
    RawPng png;
    png.width = static_cast<std::uint32_t>(image.width);
    png.height = static_cast<std::uint32_t>(image.height);
    // All other fields keep RawPng's defaults.
    png.bytes = image.pixels;
    return encodePng(png);
}

bool writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // An empty byte span counts as written without calling fwrite.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked too, since a failed flush can lose bytes that fwrite accepted.
    return std::fclose(file) == 0 && written;
}

bool writePng(const std::string& path, const RgbaImage& image) {
    const std::vector<std::uint8_t> bytes = encodePng(image);
    return !bytes.empty() && writeFileBytes(path, bytes);
}

bool writePngRaw(const std::string& path, const RawPng& png) {
    const std::vector<std::uint8_t> bytes = encodePng(png);
    return !bytes.empty() && writeFileBytes(path, bytes);
}

std::size_t findChunk(std::span<const std::uint8_t> png, std::string_view type) {
    // Starts after the 8-byte signature, at the first chunk's length field.
    std::size_t offset = 8;  // after the signature
    // A chunk needs at least 12 bytes for its length, type and CRC.
    while (offset + 12 <= png.size()) {
        if (std::string_view(reinterpret_cast<const char*>(png.data() + offset + 4), 4) == type) return offset;
        // Steps past the data length plus those 12 bytes to the next chunk.
        offset += 12 + std::size_t{readBigEndian(png, offset)};
    }
    return kNoChunk;
}

void updateChunkCrc(std::vector<std::uint8_t>& png, std::size_t offset) {
    const std::size_t length = readBigEndian(png, offset);
    // The CRC sits right after the data and is recomputed over the type and data.
    putBigEndian(png.data() + offset + 8 + length, crc32(std::span(png).subspan(offset + 4, length + 4)));
}

void insertChunk(std::vector<std::uint8_t>& png, std::size_t offset, std::string_view type,
                 std::span<const std::uint8_t> data) {
    const std::vector<std::uint8_t> chunk = makeChunk(type, data);
    // offset must be a chunk boundary for the result to stay a sequence of chunks.
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(offset), chunk.begin(), chunk.end());
}

std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height, PngColourType colourType,
                                        std::uint8_t bitDepth) {
    // The 13-byte IHDR data: width, height, bit depth, colour type, then zero compression, filter
    // and interlace.
    std::uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, bitDepth, static_cast<std::uint8_t>(colourType), 0, 0, 0};
    putBigEndian(header, width);
    putBigEndian(header + 4, height);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The file gets only IHDR and IEND, with no IDAT, so its header promises pixel data that is
    // absent.
    insertChunk(png, png.size(), "IHDR", header);
    insertChunk(png, png.size(), "IEND", {});
    return png;
}

std::vector<std::uint8_t> pngClaimingMoreRows(std::uint32_t width, std::uint32_t rowsHeld, std::uint32_t rowsClaimed) {
    RawPng held;
    held.width = width;
    held.height = rowsHeld;
    // Every pixel is four zero bytes.
    held.bytes.assign(std::size_t{width} * rowsHeld * 4, 0);
    std::vector<std::uint8_t> png = encodePng(held);
    const std::size_t header = findChunk(png, "IHDR");
    if (header == kNoChunk) return {};
    // header + 8 skips the length and type fields, and + 4 skips the width. With 2 rows held and
    // 10 claimed, the header says 10 while the data holds 2.
    putBigEndian(png.data() + header + 8 + 4, rowsClaimed);  // the height follows the width
    // The CRC is rebuilt so the header chunk itself checks out and only the row count disagrees.
    updateChunkCrc(png, header);
    return png;
}

}  // namespace kolvar::test
