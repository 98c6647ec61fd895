// The quantiser's pixels recorded once, so that every machine must give
// the same: the oracle tests compare the paths with the plain reference on
// the machine that runs them, and both rest on its libm (std::pow makes the
// gamma table and the final levels). These digests were taken on x86-64,
// where the oracle tests pass on every path; CI checks them on aarch64.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "image/quantiser/quantiser.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

// FNV-1a over the pixels and the report: any changed byte changes it.
std::uint64_t digestOf(const RgbaImage& image, const QuantiserReport& report) {
    std::uint64_t digest = 14695981039346656037ull;
    const auto add = [&digest](std::uint8_t byte) {
        digest ^= byte;
        digest *= 1099511628211ull;
    };
    for (const std::uint8_t byte : image.pixels) add(byte);
    const auto alphaBits = std::bit_cast<std::uint32_t>(report.finalAlpha);
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(alphaBits >> shift));
    add(static_cast<std::uint8_t>(report.initialRadius));
    return digest;
}

struct ReferenceCase {
    std::string name;
    std::function<RgbaImage()> make;
    std::uint64_t digest;
};

TEST(QuantiserReference, PicturesGiveTheRecordedPixelsOnEveryPath) {
    const ReferenceCase cases[] = {
        {"TextLineOutlined", [] { return makeTextLine(400, 48, TextStyle::Outlined, 2); },
         263529865927863351ull},
        {"TextLineShadowed", [] { return makeTextLine(320, 64, TextStyle::Shadowed, 5); },
         10207232744677215035ull},
        {"Noise", [] { return makeNoisePicture(120, 90, 3000); }, 417122633706644858ull},
        {"SmallFrame", [] { return makeFullFrame(360, 200, 300, 40, TextStyle::Outlined, 6); },
         7565164879647881159ull},
    };
    for (const ReferenceCase& c : cases) {
        for (const QuantiserPath path : supportedQuantiserPaths()) {
            RgbaImage image = c.make();
            const QuantiserReport report = quantizeImage(image, path);
            EXPECT_EQ(digestOf(image, report), c.digest) << c.name << " on " << quantiserPathName(path);
        }
    }
}

}  // namespace
}  // namespace kolvar::test
