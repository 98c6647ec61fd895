// libFuzzer harness for kolvar-inspect: any bytes as a PGS stream. The
// reading, the checks, both reports and the pictures must never crash,
// read or write out of bounds, or disagree with themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "inspect/inspection.h"
#include "inspect/report.h"
#include "pgs/rle_decoder.h"

namespace {

// Aborts without a message whenever the condition is false; libFuzzer treats the abort as a crash
// and keeps the input.
void require(bool condition) {
    if (!condition) std::abort();
}

std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

// Every picture must have a positive size and four pixel entries per pixel.
void checkPicture(const kolvar::RgbaImage& picture) {
    require(picture.width > 0 && picture.height > 0);
    require(picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height * 4);
}

// The same bytes as run-length data of a small object.
void fuzzRunLengthData(std::span<const std::uint8_t> bytes) {
    // The first two bytes choose the object's size: the width is 0 to 63 and the height is 0 to
    // 15. Bytes 0x45 and 0x13 give 5 by 3, and the remaining bytes are the run-length data.
    if (bytes.size() < 2) return;
    const std::int32_t width = bytes[0] % 64;
    const std::int32_t height = bytes[1] % 16;
    std::vector<std::uint8_t> indices;
    const kolvar::RleDecoding result = kolvar::decodeRle(bytes.subspan(2), width, height, indices);
    // Whatever the data, the decoder must leave exactly width times height indices, even when
    // either size is zero, and must never report a line past the last row.
    require(indices.size() == static_cast<std::size_t>(width * height));
    require(result.line <= height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::size_t pictures = 0;
    // Counts the pictures and checks that each one comes from a set that is shown or that only
    // updates the palette.
    const kolvar::inspect::PictureSink sink = [&](const kolvar::inspect::DisplaySetRecord& record,
                                                  const kolvar::RgbaImage& picture) {
        require(record.shown() || record.paletteUpdateOnly);
        checkPicture(picture);
        ++pictures;
    };
    kolvar::inspect::InspectOptions options;
    // The parity of the input's size picks the colour conversion, so both conversions are
    // exercised across inputs.
    options.colours =
        size % 2 == 0 ? kolvar::inspect::ColourConversion::Auto : kolvar::inspect::ColourConversion::Kolvar;
    const auto inspection = kolvar::inspect::inspectStream(bytes, options, &sink);
    require(pictures <= inspection.sets.size());
    require(inspection.summary.displaySets == inspection.sets.size());
    const std::string json = kolvar::inspect::jsonReport(inspection);
    // The JSON report must have exactly one line per display set, plus one more line.
    require(lineCount(json) == inspection.sets.size() + 1);
    const std::string text = kolvar::inspect::textReport(inspection);
    require(!text.empty());
    // The same bytes are tried again as bare run-length data, separately from the stream
    // inspection.
    fuzzRunLengthData(bytes);
    return 0;
}
