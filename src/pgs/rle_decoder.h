// Decoding the PGS run-length code of an object back into palette indices,
// with every way the data can be malformed told apart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kolvar {

enum class RleDecodeStatus {
    Decoded,
    LineTooLong,    // a line's runs go past the width
    LineTooShort,   // a line ends before the width
    ZeroLengthRun,  // a run code of length 0 other than the end-of-line code
    TooManyLines,   // bytes follow the last line
    TooFewLines,    // the data ends, cleanly, before the last line
    Truncated,      // the data ends inside a code or a line
};

struct RleDecoding {
    RleDecodeStatus status = RleDecodeStatus::Decoded;
    // The line (from 0) where the problem was found, and the pixels it had
    // decoded by then (for lines too long: including the run that overflowed).
    std::int64_t line = 0;
    std::int64_t linePixels = 0;
    // Which palette indices the runs use (runs decoded before a problem).
    std::array<bool, 256> used{};
};

// Decodes width x height indices, rows top to bottom, into indices (resized
// to width * height; pixels no valid run reached stay 0). Never reads
// outside data and never writes outside indices.
RleDecoding decodeRle(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                      std::vector<std::uint8_t>& indices);

// A short English description of a status, for reports.
const char* describeRleStatus(RleDecodeStatus status);

}  // namespace kolvar
