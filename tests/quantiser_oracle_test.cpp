// The product's quantiser against the plain reference on a table of varied
// pictures, on every vector path this CPU runs: pixels and progress lines
// must be identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "image/quantiser/quantiser.h"
#include "support/quantiser_oracle.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

// A deterministic mix: a quarter transparent with leftover colour bytes, a
// quarter partly transparent, the rest opaque.
RgbaImage makeNoisePicture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    RgbaImage image = makeBlankImage(width, height);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t bits = state >> 8;
        image.pixels[i] = static_cast<std::uint8_t>(bits);
        image.pixels[i + 1] = static_cast<std::uint8_t>(bits >> 8);
        image.pixels[i + 2] = static_cast<std::uint8_t>(bits >> 16);
        state = state * 1664525u + 1013904223u;
        const std::uint32_t kind = (state >> 12) % 4;
        image.pixels[i + 3] = kind == 0 ? 0 : kind == 1 ? static_cast<std::uint8_t>(1 + (state >> 20) % 254) : 255;
    }
    return image;
}

// Colour across, alpha rising along each row from 0: every alpha level, and
// transparent pixels whose colour bytes are not zero.
RgbaImage makePartlyTransparentGradient(std::int32_t width, std::int32_t height) {
    RgbaImage image = makeBlankImage(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<std::uint8_t>(255 - x * 255 / (width - 1));
            p[3] = static_cast<std::uint8_t>((x * 3 + y) % 256);
        }
    }
    return image;
}

// Pixels drawn from a handful of colours: many equal distances, so every
// tie rule is exercised. Black pixels drive neuron fields into subnormal
// numbers as training pulls them towards zero.
RgbaImage makeFewColourPicture(std::int32_t width, std::int32_t height, bool black, std::uint32_t seed) {
    RgbaImage image = makeBlankImage(width, height);
    std::uint32_t state = seed;
    const auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    const std::uint8_t colours[4][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {30, 140, 220, 128}, {90, 0, 0, 0}};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const std::uint8_t* c = colours[next() % 4];
        for (int k = 0; k < 4; ++k) image.pixels[i + k] = black && k < 3 ? 0 : c[k];
        if (black && c[3] != 0 && c[3] != 255) image.pixels[i + 3] = static_cast<std::uint8_t>(next());
    }
    return image;
}

struct PictureCase {
    const char* name;
    std::function<RgbaImage()> make;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// Runs the reference once and every supported path once on copies of the
// same picture, and compares pixels and the error stream.
void expectAllPathsMatchOracle(const RgbaImage& original) {
    RgbaImage expected = original;
    RecordingConsole oracleConsole;
    quantizeImageOracle(expected, oracleConsole);
    for (QuantiserPath path : supportedQuantiserPaths()) {
        SCOPED_TRACE(quantiserPathName(path));
        RgbaImage actual = original;
        const QuantiserReport report = quantizeImage(actual, path);
        EXPECT_EQ(formatText("beginning 1D learning: initial radius=%d\nfinished 1D learning: final alpha=%f !\n",
                             report.initialRadius, static_cast<double>(report.finalAlpha)),
                  oracleConsole.errText());
        ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
        std::size_t firstDifference = actual.pixels.size();
        for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
            if (actual.pixels[i] != expected.pixels[i]) {
                firstDifference = i;
                break;
            }
        }
        EXPECT_EQ(firstDifference, actual.pixels.size()) << "first differing byte";
        EXPECT_EQ(actual.width, original.width);
        EXPECT_EQ(actual.height, original.height);
    }
}

class QuantiserMatchesOracle : public ::testing::TestWithParam<PictureCase> {};

TEST_P(QuantiserMatchesOracle, OnEveryPath) { expectAllPathsMatchOracle(GetParam().make()); }

INSTANTIATE_TEST_SUITE_P(
    Pictures, QuantiserMatchesOracle,
    ::testing::Values(
        PictureCase{"NoPixels", [] { return makeBlankImage(0, 0); }},
        PictureCase{"FullyTransparent", [] { return makeBlankImage(64, 48); }},
        PictureCase{"SinglePixel", [] { return makeNoisePicture(1, 1, 3); }},
        PictureCase{"ThreePixels", [] { return makeNoisePicture(3, 1, 5); }},
        PictureCase{"Pixels257", [] { return makeNoisePicture(257, 1, 7); }},
        PictureCase{"Pixels499", [] { return makeNoisePicture(1, 499, 11); }},
        PictureCase{"Noise200x150", [] { return makeNoisePicture(200, 150, 13); }},
        PictureCase{"Pixels499x491", [] { return makeTextLine(499, 491, TextStyle::Outlined, 4); }},
        PictureCase{"TextLineOutlined", [] { return makeTextLine(400, 48, TextStyle::Outlined, 2); }},
        PictureCase{"TextLinePlain", [] { return makeTextLine(300, 40, TextStyle::Plain, 3); }},
        PictureCase{"TextLineShadowed800x120", [] { return makeTextLine(800, 120, TextStyle::Shadowed); }},
        PictureCase{"TextLineCropped1600x80", [] { return makeTextLine(1600, 80, TextStyle::Outlined); }},
        PictureCase{"FewColours", [] { return makeFewColourPicture(180, 40, false, 21); }},
        PictureCase{"BlackAtManyOpacities", [] { return makeFewColourPicture(180, 40, true, 22); }},
        PictureCase{"PartlyTransparentGradient", [] { return makePartlyTransparentGradient(320, 90); }},
        // Mostly transparent and small: many samples per decay pull the
        // same neurons towards transparent black until their fields stop
        // changing at the rate of the time.
        PictureCase{"SmallFrameMostlyTransparent",
                    [] { return makeFullFrame(480, 270, 400, 24, TextStyle::Shadowed); }},
        PictureCase{"FullFrame1920x1080",
                    [] { return makeFullFrame(1920, 1080, 1600, 80, TextStyle::Outlined); }}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvar::test
