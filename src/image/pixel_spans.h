// Stretches of alike pixels in a row. Subtitle pictures are mostly
// transparency and flat colour, so the scans that build a palette and
// encode a picture go by such stretches rather than pixel by pixel.
#pragma once

#include <bit>
#include <cstdint>

#include "image/colour_index.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolvar {

#if defined(__SSE2__)

namespace span_detail {

inline __m128i loadFourPixels(const std::uint8_t* pixel) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
}

// The first of four pixels (0 to 4) whose bits are set in a 16-bit mask
// with one bit per byte.
inline int firstFailing(int failures) {
    return failures == 0 ? 4 : std::countr_zero(static_cast<unsigned>(failures)) / 4;
}

}  // namespace span_detail

// The end of the stretch of fully transparent pixels starting at pixel.
inline const std::uint8_t* transparentSpanEnd(const std::uint8_t* pixel, const std::uint8_t* end) {
    using namespace span_detail;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Sixteen pixels per step while all are transparent, then four.
    while (end - pixel >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(loadFourPixels(pixel), loadFourPixels(pixel + 16)),
                                         _mm_or_si128(loadFourPixels(pixel + 32), loadFourPixels(pixel + 48)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alphaBytes), zero)) != 0xFFFF) break;
        pixel += 64;
    }
    while (end - pixel >= 16) {
        const int opaque = ~_mm_movemask_epi8(_mm_cmpeq_epi8(loadFourPixels(pixel), zero)) & 0x8888;
        pixel += firstFailing(opaque) * 4;
        if (opaque != 0) return pixel;
    }
    while (pixel != end && pixel[3] == 0) pixel += 4;
    return pixel;
}

// The end of the stretch of pixels with the same four bytes as pixel.
inline const std::uint8_t* colourSpanEnd(const std::uint8_t* pixel, const std::uint8_t* end) {
    using namespace span_detail;
    const std::uint32_t colour = packColour(pixel);
    pixel += 4;
    // Anti-aliased edges are mostly spans of one pixel: test the next first.
    if (pixel == end || packColour(pixel) != colour) return pixel;
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    while (end - pixel >= 16) {
        const int different = ~_mm_movemask_epi8(_mm_cmpeq_epi32(loadFourPixels(pixel), four)) & 0xFFFF;
        pixel += firstFailing(different) * 4;
        if (different != 0) return pixel;
    }
    while (pixel != end && packColour(pixel) == colour) pixel += 4;
    return pixel;
}

#else

inline const std::uint8_t* transparentSpanEnd(const std::uint8_t* pixel, const std::uint8_t* end) {
    while (pixel != end && pixel[3] == 0) pixel += 4;
    return pixel;
}

inline const std::uint8_t* colourSpanEnd(const std::uint8_t* pixel, const std::uint8_t* end) {
    const std::uint32_t colour = packColour(pixel);
    pixel += 4;
    while (pixel != end && packColour(pixel) == colour) pixel += 4;
    return pixel;
}

#endif

}  // namespace kolvar
