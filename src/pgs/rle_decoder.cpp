/*
 * Turns the PGS run-length code of an object back into palette indices, row by row. readRun parses
 * one code at a moving position and flags a code cut off by the end of the data. decodeRle loops
 * over the codes, fills each run into a zero-filled width × height buffer and checks every
 * end-of-line code against the width. The first problem ends decoding with its status, line and
 * pixel count.
 */
#include "pgs/rle_decoder.h"

#include <algorithm>
#include <cstddef>

namespace kolvar {

namespace {

// A code's second byte: bit 7 says a colour byte follows, bit 6 that the
// length has 14 bits, the low 6 bits are the length (or its high part).
constexpr std::uint8_t kColourFollows = 0x80;
constexpr std::uint8_t kLongLength = 0x40;
constexpr std::uint8_t kLengthBits = 0x3F;

// A length of -1 marks a zero-length code that is not end-of-line; complete is false when the data
// ends inside the code.
struct Run {
    std::int64_t length = 0;  // 0: end of line
    std::uint8_t index = 0;
    bool complete = true;  // false when the data ended inside the code
};

// Reads one code at pos and moves pos past it.
Run readRun(std::span<const std::uint8_t> data, std::size_t& pos) {
    Run run;
    // The caller only calls this while pos is inside data. A nonzero first byte is a lone pixel of
    // that index.
    const std::uint8_t first = data[pos++];
    if (first != 0) {
        run.length = 1;
        run.index = first;
        return run;
    }
    if (pos >= data.size()) return {0, 0, false};
    const std::uint8_t flags = data[pos++];
    run.length = flags & kLengthBits;
    if ((flags & kLongLength) != 0) {
        if (pos >= data.size()) return {0, 0, false};
        // Long lengths put 6 high bits before a full byte: flags 0x41 then 0x02 gives (1 << 8) | 2
        // = 258 pixels of index 0.
        run.length = (run.length << 8) | data[pos++];
    }
    if ((flags & kColourFollows) != 0) {
        if (pos >= data.size()) return {0, 0, false};
        run.index = data[pos++];
    }
    // A zero length with any flag set is not the end-of-line code.
    if (run.length == 0 && flags != 0) run.length = -1;
    return run;
}

}  // namespace

RleDecoding decodeRle(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                      std::vector<std::uint8_t>& indices) {
    const std::int64_t w = std::max(width, 0);
    const std::int64_t h = std::max(height, 0);
    // Negative sizes clamp to 0, so any code then fails as TooManyLines.
    indices.assign(static_cast<std::size_t>(w * h), 0);
    RleDecoding result;
    std::size_t pos = 0;
    std::int64_t line = 0;
    std::int64_t x = 0;
    const auto fail = [&](RleDecodeStatus status) {
        result.status = status;
        result.line = line;
        result.linePixels = x;
        return result;
    };
    while (pos < data.size()) {
        // Checked before reading, so any byte after the last end-of-line code is refused.
        if (line >= h) return fail(RleDecodeStatus::TooManyLines);
        const Run run = readRun(data, pos);
        if (!run.complete) return fail(RleDecodeStatus::Truncated);
        if (run.length < 0) return fail(RleDecodeStatus::ZeroLengthRun);
        if (run.length == 0) {
            if (x != w) return fail(RleDecodeStatus::LineTooShort);
            ++line;
            x = 0;
            continue;
        }
        // Testing before the fill keeps writes inside the row; line < h holds from the check
        // above.
        if (x + run.length > w) {
            x += run.length;
            return fail(RleDecodeStatus::LineTooLong);
        }
        std::fill_n(indices.begin() + static_cast<std::ptrdiff_t>(line * w + x), run.length, run.index);
        result.used[run.index] = true;
        x += run.length;
    }
    // Data that stops without a final end-of-line code is truncated, not short.
    if (x != 0) return fail(RleDecodeStatus::Truncated);
    if (line < h) return fail(RleDecodeStatus::TooFewLines);
    return result;
}

const char* describeRleStatus(RleDecodeStatus status) {
    switch (status) {
        case RleDecodeStatus::Decoded: return "decoded";
        case RleDecodeStatus::LineTooLong: return "line longer than the width";
        case RleDecodeStatus::LineTooShort: return "line shorter than the width";
        case RleDecodeStatus::ZeroLengthRun: return "run code of length 0";
        case RleDecodeStatus::TooManyLines: return "more lines than the height";
        case RleDecodeStatus::TooFewLines: return "fewer lines than the height";
        case RleDecodeStatus::Truncated: return "data ends inside a line";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

}  // namespace kolvar
