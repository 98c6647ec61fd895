#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "platform/png_decoder.h"
#include "support/lcg.h"
#include "support/png_writer.h"
#include "support/temp_dir.h"

namespace kolvar {

// Names in failure messages instead of raw bytes.
void PrintTo(PngStatus status, std::ostream* out) {
    static const char* const names[] = {"Decoded", "Unreadable", "NotPng",  "TooDeep",
                                        "NoAlpha", "TooLarge",   "Corrupt", "OutOfMemory"};
    *out << names[static_cast<int>(status)];
}

namespace test {
namespace {

using Bytes = std::vector<std::uint8_t>;

RawPng rawPng(std::uint32_t width, std::uint32_t height, PngColourType type, std::uint8_t depth, Bytes bytes) {
    RawPng png;
    png.width = width;
    png.height = height;
    png.colourType = type;
    png.bitDepth = depth;
    png.bytes = std::move(bytes);
    return png;
}

// A valid 2 x 1 RGBA PNG, the base of the damaged files.
Bytes smallRgbaPng() { return encodePng(rawPng(2, 1, PngColourType::Rgba, 8, {255, 0, 0, 255, 0, 0, 255, 128})); }

class ImageLoaderTest : public ::testing::Test {
protected:
    std::string writeBytes(const std::string& name, const Bytes& bytes) {
        const std::string path = directory.file(name);
        EXPECT_TRUE(writeFileBytes(path, bytes)) << path;
        return path;
    }

    // Loads with the console streams captured: the loader must never print.
    // Returns the picture's byte count, 0 when refused; status gets the
    // loader's answer.
    std::int32_t loadSilently(const std::string& path, RgbaImage& image, PngStatus* status = nullptr) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const PngStatus result = loadImage(path.c_str(), image);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (status != nullptr) *status = result;
        if (result != PngStatus::Decoded) return 0;
        return static_cast<std::int32_t>(image.pixels.size());
    }

    TempDir directory;
};

TEST_F(ImageLoaderTest, KeepsRgbaBytesInOrderWithContiguousRows) {
    // Opaque red, blue at half opacity, and a transparent pixel whose colour
    // bytes must survive; second row different so row order shows.
    const Bytes pixels = {255, 0, 0, 255, 0, 0, 255, 128, 200, 100, 50, 0,  //
                          1,   2, 3, 4,   5, 6, 7,   8,   9,   10,  11, 12};
    const std::string path = writeBytes("3x2.png", encodePng(rawPng(3, 2, PngColourType::Rgba, 8, pixels)));

    RgbaImage image;
    ASSERT_EQ(loadSilently(path, image), 24);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, pixels);
    ASSERT_EQ(image.rowCount(), 2);
    EXPECT_EQ(image.row(0), image.pixels.data());
    EXPECT_EQ(image.row(1), image.pixels.data() + 12);
}

struct AcceptedCase {
    const char* name;
    RawPng png;
    Bytes expectedRgba;
};

RawPng withTransparency(RawPng png, PngTransparency transparency) {
    png.transparency = std::move(transparency);
    return png;
}

RawPng withPalette(RawPng png, std::vector<std::array<std::uint8_t, 3>> palette) {
    png.palette = std::move(palette);
    return png;
}

PngTransparency paletteAlpha(std::vector<std::uint8_t> alpha) {
    PngTransparency transparency;
    transparency.paletteAlpha = std::move(alpha);
    return transparency;
}

PngTransparency keyColour(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    PngTransparency transparency;
    transparency.red = red;
    transparency.green = green;
    transparency.blue = blue;
    return transparency;
}

PngTransparency greyKey(std::uint16_t grey) {
    PngTransparency transparency;
    transparency.grey = grey;
    return transparency;
}

RawPng interlaced(RawPng png) {
    png.interlaced = true;
    return png;
}

Bytes gradientRgba(std::uint32_t width, std::uint32_t height) {
    Bytes bytes;
    for (std::uint32_t i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                                   static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 11)});
    return bytes;
}

// Every way a PNG can carry alpha at 8 bits or less, decoded to straight
// RGBA with tRNS applied and nothing else changed.
TEST_F(ImageLoaderTest, AcceptsEveryPngWithAlphaAtEightBitsOrLess) {
    const std::vector<std::array<std::uint8_t, 3>> threeColours = {{{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}};
    const std::vector<AcceptedCase> cases = {
        {"grey+alpha 8", rawPng(2, 1, PngColourType::GreyAlpha, 8, {10, 0, 200, 255}),
         {10, 10, 10, 0, 200, 200, 200, 255}},
        {"indexed 8 with tRNS",
         withTransparency(withPalette(rawPng(3, 1, PngColourType::Indexed, 8, {0, 1, 2}), threeColours),
                          paletteAlpha({0, 128})),
         {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}},
        {"indexed 2 with tRNS",
         withTransparency(withPalette(rawPng(3, 1, PngColourType::Indexed, 2, {0x90}), threeColours),
                          paletteAlpha({0, 128})),
         {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0}},
        {"RGB 8 with tRNS", withTransparency(rawPng(2, 1, PngColourType::Rgb, 8, {50, 60, 70, 1, 2, 3}),
                                             keyColour(50, 60, 70)),
         {50, 60, 70, 0, 1, 2, 3, 255}},
        {"grey 8 with tRNS", withTransparency(rawPng(2, 1, PngColourType::Grey, 8, {7, 8}), greyKey(7)),
         {7, 7, 7, 0, 8, 8, 8, 255}},
        {"grey 1 with tRNS", withTransparency(rawPng(2, 1, PngColourType::Grey, 1, {0x80}), greyKey(1)),
         {255, 255, 255, 0, 0, 0, 0, 255}},
        {"1x1 RGBA", rawPng(1, 1, PngColourType::Rgba, 8, {9, 8, 7, 6}), {9, 8, 7, 6}},
        {"interlaced RGBA", interlaced(rawPng(9, 7, PngColourType::Rgba, 8, gradientRgba(9, 7))),
         gradientRgba(9, 7)},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encodePng(c.png);
        ASSERT_FALSE(file.empty());
        const std::string path = writeBytes("accepted.png", file);
        RgbaImage image;
        EXPECT_EQ(loadSilently(path, image), static_cast<std::int32_t>(c.expectedRgba.size()));
        EXPECT_EQ(image.width, static_cast<std::int32_t>(c.png.width));
        EXPECT_EQ(image.height, static_cast<std::int32_t>(c.png.height));
        EXPECT_EQ(image.pixels, c.expectedRgba);
        ASSERT_EQ(image.rowCount(), static_cast<std::int32_t>(c.png.height));
        EXPECT_EQ(image.row(image.height - 1), image.pixels.data() + (c.png.height - 1) * c.png.width * 4);
    }
}

struct RefusedCase {
    const char* name;
    std::string path;
    PngStatus status;
};

Bytes truncatedInImageData() {
    Bytes png = smallRgbaPng();
    png.resize(findChunk(png, "IDAT") + 12);
    return png;
}

Bytes withoutEndChunk() {
    Bytes png = smallRgbaPng();
    png.resize(findChunk(png, "IEND"));
    return png;
}

Bytes withBadImageDataCrc() {
    Bytes png = smallRgbaPng();
    png[findChunk(png, "IDAT") + 9] ^= 0x55;
    return png;
}

// The chunk's CRC still matches, so the damage reaches the inflater.
Bytes withBadCompressedData() {
    Bytes png = smallRgbaPng();
    const std::size_t idat = findChunk(png, "IDAT");
    for (std::size_t i = idat + 8 + 2; i < idat + 8 + 8; ++i) png[i] ^= 0xA5;
    updateChunkCrc(png, idat);
    return png;
}

// Where the image data's compressed stream ends: its last four bytes are
// the Adler-32 of the inflated data.
std::size_t checkValueOffset(const Bytes& png) {
    const std::size_t idat = findChunk(png, "IDAT");
    std::size_t length = 0;
    for (std::size_t k = 0; k < 4; ++k) length = length << 8 | png[idat + k];
    return idat + 8 + length - 4;
}

Bytes withBadCheckValue(bool chunkCrcRemade) {
    Bytes png = smallRgbaPng();
    png[checkValueOffset(png) + 1] ^= 0x5A;
    if (chunkCrcRemade) updateChunkCrc(png, findChunk(png, "IDAT"));
    return png;
}

TEST_F(ImageLoaderTest, RefusesUnusableFilesSilentlyWithResultZero) {
    std::filesystem::create_directory(directory.file("folder.png"));
    ASSERT_EQ(::mkfifo(directory.file("fifo.png").c_str(), 0600), 0);
    std::ofstream(directory.file("text.png")) << "This is not a picture.\n";

    const std::vector<RefusedCase> cases = {
        {"missing file", directory.file("missing.png"), PngStatus::Unreadable},
        {"directory", directory.file("folder.png"), PngStatus::Unreadable},
        {"FIFO (must not block)", directory.file("fifo.png"), PngStatus::Unreadable},
        {"text file named .png", directory.file("text.png"), PngStatus::NotPng},
        {"empty file", writeBytes("empty.png", {}), PngStatus::NotPng},
        {"cut inside the signature", writeBytes("sig.png", {0x89, 'P', 'N'}), PngStatus::NotPng},
        {"truncated in the image data", writeBytes("cut.png", truncatedInImageData()), PngStatus::Corrupt},
        {"no end chunk", writeBytes("noend.png", withoutEndChunk()), PngStatus::Corrupt},
        {"image data CRC damaged", writeBytes("crc.png", withBadImageDataCrc()), PngStatus::Corrupt},
        {"compressed data damaged", writeBytes("zlib.png", withBadCompressedData()), PngStatus::Corrupt},
        {"check value damaged, chunk CRC stale", writeBytes("adler.png", withBadCheckValue(false)),
         PngStatus::Corrupt},
        {"1 KB of image data, header claims 20000x20000",
         writeBytes("overclaim.png", pngClaimingMoreRows(20000, 12, 20000)), PngStatus::Corrupt},
        {"no image data, header claims 20000x20000",
         writeBytes("bare.png", pngHeaderOnly(20000, 20000, PngColourType::Rgba, 8)), PngStatus::Corrupt},
        {"no image data, header claims 1x1", writeBytes("bare1.png", pngHeaderOnly(1, 1, PngColourType::Rgba, 8)),
         PngStatus::Corrupt},
        {"header claims 60000x60000",
         writeBytes("huge.png", pngHeaderOnly(60000, 60000, PngColourType::Rgba, 8)), PngStatus::TooLarge},
        {"width 65536", writeBytes("wide.png", pngHeaderOnly(65536, 1, PngColourType::Rgba, 8)),
         PngStatus::TooLarge},
        {"height 65536", writeBytes("tall.png", pngHeaderOnly(1, 65536, PngColourType::Rgba, 8)),
         PngStatus::TooLarge},
        {"RGBA 16", writeBytes("rgba16.png", encodePng(rawPng(1, 1, PngColourType::Rgba, 16, Bytes(8, 0x80)))),
         PngStatus::TooDeep},
        {"grey+alpha 16",
         writeBytes("ga16.png", encodePng(rawPng(1, 1, PngColourType::GreyAlpha, 16, Bytes(4, 0x80)))),
         PngStatus::TooDeep},
        {"RGB 16 with tRNS",
         writeBytes("rgb16t.png",
                    encodePng(withTransparency(rawPng(1, 1, PngColourType::Rgb, 16, Bytes(6, 0)), keyColour(1, 0, 0)))),
         PngStatus::TooDeep},
        {"RGB 8 without alpha",
         writeBytes("rgb.png", encodePng(rawPng(2, 1, PngColourType::Rgb, 8, {1, 2, 3, 4, 5, 6}))),
         PngStatus::NoAlpha},
        {"grey 8 without tRNS", writeBytes("grey.png", encodePng(rawPng(2, 1, PngColourType::Grey, 8, {1, 2}))),
         PngStatus::NoAlpha},
        {"indexed without tRNS",
         writeBytes("indexed.png",
                    encodePng(withPalette(rawPng(2, 1, PngColourType::Indexed, 8, {0, 1}), {{{1, 2, 3}}, {{4, 5, 6}}}))),
         PngStatus::NoAlpha},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodePng(c.path.c_str()).status, c.status);
        RgbaImage image;
        PngStatus status = PngStatus::Decoded;
        EXPECT_EQ(loadSilently(c.path, image, &status), 0);
        EXPECT_EQ(status, c.status);  // the loader hands on the decoder's reason
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(image.rowCount(), 0);
    }
}

// The compressed stream's own check value is not compared: the chunk CRC,
// which is, guards the same bytes. A file whose check value alone is wrong
// under a CRC made after it loads with its true pixels.
TEST_F(ImageLoaderTest, TheChunkCrcAloneGuardsTheCompressedData) {
    RgbaImage original;
    RgbaImage checkValueWrong;
    ASSERT_GT(loadSilently(writeBytes("good.png", smallRgbaPng()), original), 0);
    EXPECT_EQ(loadSilently(writeBytes("adler.png", withBadCheckValue(true)), checkValueWrong),
              static_cast<std::int32_t>(original.pixels.size()));
    EXPECT_EQ(checkValueWrong.pixels, original.pixels);
}

TEST_F(ImageLoaderTest, AcceptsTheWidestPictureThePgsSizeFieldsAllow) {
    const Bytes row = gradientRgba(65535, 1);
    const std::string path = writeBytes("widest.png", encodePng(rawPng(65535, 1, PngColourType::Rgba, 8, row)));
    RgbaImage image;
    EXPECT_EQ(loadSilently(path, image), 65535 * 4);
    EXPECT_EQ(image.pixels, row);
}

TEST(PngSizeLimits, KeepBothSidesWithin16BitsAndTheByteCountWithinASigned32BitValue) {
    const PngLimits limits;
    struct Case {
        std::uint32_t width, height;
        bool allowed;
    };
    const Case cases[] = {
        {0, 0, true},          {1, 1, true},         {65535, 8192, true},  // 2147450880 bytes
        {65535, 8193, false},  {46340, 11585, true}, {65536, 1, false},
        {1, 65536, false},     {60000, 60000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pngSizeAllowed(c.width, c.height, limits), c.allowed) << c.width << "x" << c.height;

    // With the side limits lifted the byte count alone must still hold,
    // without the product overflowing.
    const PngLimits unboundedSides{.maxWidth = 0xFFFFFFFFu, .maxHeight = 0xFFFFFFFFu};
    EXPECT_FALSE(pngSizeAllowed(0xFFFFFFFFu, 0xFFFFFFFFu, unboundedSides));
    EXPECT_FALSE(pngSizeAllowed(536870912u, 1, unboundedSides));
    EXPECT_TRUE(pngSizeAllowed(536870911u, 1, unboundedSides));
}

TEST_F(ImageLoaderTest, AncillaryChunksAreBoundedByTheChunkLimits) {
    Bytes png = smallRgbaPng();
    Bytes text(4096, 'a');
    text[7] = '\0';  // keyword "aaaaaaa", then the text
    insertChunk(png, findChunk(png, "IDAT"), "tEXt", text);
    const std::string path = writeBytes("text-chunk.png", png);

    EXPECT_EQ(decodePng(path.c_str()).status, PngStatus::Decoded);
    const PngLimits tight{.maxChunkBytes = 1024, .maxChunkCacheBytes = 1024};
    EXPECT_EQ(decodePng(path.c_str(), tight).status, PngStatus::TooLarge);
}

TEST_F(ImageLoaderTest, PassesNonAsciiAndLongPathsToTheFileSystemAsTheyAre) {
    const Bytes file = smallRgbaPng();
    RgbaImage image;
    EXPECT_EQ(loadSilently(writeBytes("Untertitel \xC3\xBC\xC3\x9F \xE5\xAD\x97\xE5\xB9\x95 \xF0\x9F\x98\x80.png", file),
                           image),
              8);

    // A path of exactly 999 bytes, the longest a script can name, through
    // nested directories since one name may have at most 255 bytes.
    std::string path = directory.path().string();
    while (999 - path.size() > 250) {
        path.append(1, '/').append(200, 'd');
        ASSERT_TRUE(std::filesystem::create_directory(path));
    }
    const std::size_t nameLength = 999 - path.size() - 1;
    path.append(1, '/').append(nameLength - 4, 'p').append(".png");
    ASSERT_EQ(path.size(), 999u);
    ASSERT_TRUE(writeFileBytes(path, file));
    EXPECT_EQ(loadSilently(path, image), 8);
}

// Reloading overwrites the picture completely, and a failed load leaves
// nothing of the previous picture behind.
TEST_F(ImageLoaderTest, EachLoadReplacesThePreviousPicture) {
    const std::string big = writeBytes("big.png", encodePng(rawPng(4, 3, PngColourType::Rgba, 8, gradientRgba(4, 3))));
    const std::string small = writeBytes("small.png", smallRgbaPng());
    RgbaImage image;
    ASSERT_EQ(loadSilently(big, image), 48);
    ASSERT_EQ(loadSilently(small, image), 8);
    EXPECT_EQ(image.pixels, (Bytes{255, 0, 0, 255, 0, 0, 255, 128}));
    EXPECT_EQ(image.rowCount(), 1);
    PngStatus status = PngStatus::Decoded;
    EXPECT_EQ(loadSilently(directory.file("missing.png"), image, &status), 0);
    EXPECT_EQ(status, PngStatus::Unreadable);
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.pixels.empty());
}

// Damaged files with their chunk checksums made good again, so the damage
// reaches the header checks, the decompressor and the filters: each load
// either fails or gives a picture whose size matches its result.
TEST_F(ImageLoaderTest, DamagedFilesWithValidChecksumsNeverBreakTheLoader) {
    RawPng paletted = rawPng(24, 9, PngColourType::Indexed, 8, Bytes(24 * 9));
    paletted.palette = {{{0, 0, 0}}, {{255, 255, 255}}, {{9, 99, 199}}};
    paletted.transparency = PngTransparency{{0, 255, 128}};
    for (std::size_t i = 0; i < paletted.bytes.size(); ++i) paletted.bytes[i] = static_cast<std::uint8_t>(i % 3);
    Bytes gradient(40 * 12 * 4);
    for (std::size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<Bytes> originals = {encodePng(rawPng(40, 12, PngColourType::Rgba, 8, gradient)),
                                          encodePng(paletted)};
    Lcg random(777);
    const auto next = [&random] { return random.next(); };
    int loaded = 0;
    for (int round = 0; round < 600; ++round) {
        Bytes png = originals[static_cast<std::size_t>(round) % originals.size()];
        const std::size_t firstChunk = 8;
        for (std::uint32_t edits = 1 + next() % 4; edits > 0; --edits) {
            const std::size_t at = firstChunk + next() % (png.size() - firstChunk);
            png[at] = static_cast<std::uint8_t>(next());
        }
        for (const char* type : {"IHDR", "PLTE", "tRNS", "IDAT"}) {
            const std::size_t chunk = findChunk(png, type);
            if (chunk != kNoChunk && chunk + 12 <= png.size()) {
                std::uint32_t length = 0;
                for (int k = 0; k < 4; ++k) length = length << 8 | png[chunk + static_cast<std::size_t>(k)];
                if (chunk + 12 + length <= png.size()) updateChunkCrc(png, chunk);
            }
        }
        const std::string path = writeBytes("damaged.png", png);
        RgbaImage image;
        const std::int32_t result = loadSilently(path, image);
        if (result == 0) continue;
        ++loaded;
        EXPECT_EQ(static_cast<std::size_t>(result), image.pixels.size());
        EXPECT_EQ(static_cast<std::size_t>(result), static_cast<std::size_t>(image.width) * image.height * 4);
        EXPECT_EQ(image.rowCount(), image.height);
    }
    EXPECT_GT(loaded, 0);  // some damage leaves a usable picture (pixel bytes changed only)
}

// Deflate gives at most 1032 bytes per compressed byte; pictures that come
// close to that (long stretches of one value) must still load whole, also
// where the decoded picture is far larger than the compressed data allows
// (one bit per pixel).
TEST_F(ImageLoaderTest, PicturesCompressedAsFarAsDeflateGoesStillLoad) {
    struct Case {
        RawPng png;
        Bytes pixel;  // every pixel's RGBA bytes
    };
    RawPng oneBit = rawPng(4096, 2048, PngColourType::Indexed, 1, Bytes(4096 / 8 * 2048, 0));
    oneBit.palette = {{{1, 2, 3}}};
    oneBit.transparency = PngTransparency{{0}};
    const std::vector<Case> cases = {
        {rawPng(2048, 2048, PngColourType::Rgba, 8, Bytes(2048 * 2048 * 4, 0)), {0, 0, 0, 0}},
        {oneBit, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        const Bytes file = encodePng(c.png);
        ASSERT_FALSE(file.empty());
        const std::size_t filtered = c.png.height * (1 + c.png.bytes.size() / c.png.height);
        SCOPED_TRACE(::testing::Message() << c.png.width << "x" << c.png.height << ", " << file.size()
                                          << " bytes for " << filtered << " filtered bytes");
        // Close to the densest deflate allows, with the whole file counted.
        EXPECT_GT(filtered, file.size() * 900);
        const std::string path = writeBytes("dense.png", file);
        RgbaImage image;
        ASSERT_EQ(loadSilently(path, image), static_cast<std::int32_t>(c.png.width * c.png.height * 4));
        Bytes expected;
        for (std::size_t i = 0; i < image.pixels.size() / 4; ++i)
            expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
        EXPECT_EQ(image.pixels, expected);
    }
}

std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Exit code 0 when, with the address space capped a little above what is
// in use, both the decoder and the loader refuse the picture.
int refusedWithoutRoom(const std::string& path) {
    const rlim_t limit = addressSpaceInUse() + (8u << 20);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_AS, &bound) != 0) return 2;
    RgbaImage image;
    // Where the allocation fails (the pixel block, or libspng's or zlib's
    // own buffers) depends on what the process already holds; any of them
    // must end as a refused picture.
    if (decodePng(path.c_str()).status == PngStatus::Decoded) return 1;
    return loadImage(path.c_str(), image) != PngStatus::Decoded ? 0 : 1;
}

// Run in a child process, so the cap ends with it: the load must fail
// cleanly rather than end the program.
TEST_F(ImageLoaderTest, AFailedAllocationIsAFailedLoad) {
    const std::string path =
        writeBytes("roomy.png", encodePng(rawPng(2048, 2048, PngColourType::Rgba, 8, Bytes(2048 * 2048 * 4, 0))));
    // A fresh process: memory this one freed earlier could otherwise serve
    // the allocation under the cap.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(refusedWithoutRoom(path)), ::testing::ExitedWithCode(0), "");
}

// Exit code 0 when, with the address space capped at one megabyte above
// what is in use, the decoder refuses the picture as damaged.
int refusedAsDamagedWithinAMegabyte(const std::string& path) {
    const rlim_t limit = addressSpaceInUse() + (1u << 20);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_AS, &bound) != 0) return 2;
    return decodePng(path.c_str()).status == PngStatus::Corrupt ? 0 : 1;
}

// A header may claim a picture the file's image data cannot fill; the
// decoder must find that out before it allocates for the picture, so a
// 1 KB file costs well under a megabyte, never the 1.6 GB it claims.
TEST_F(ImageLoaderTest, AHeaderClaimingMoreThanItsDataHoldsIsRefusedWithinAMegabyte) {
    const Bytes png = pngClaimingMoreRows(20000, 12, 20000);
    ASSERT_LT(png.size(), 1100u);
    const std::string path = writeBytes("overclaim.png", png);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(refusedAsDamagedWithinAMegabyte(path)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace test
}  // namespace kolvar
