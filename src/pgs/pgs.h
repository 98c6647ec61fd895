// The encoded picture and the presentation times of one subtitle.
#pragma once

#include <array>
#include <cstdint>

namespace kolvar {

// The bytes of an object segment before its code: object id (2), version
// (1), fragment flags (1), data length (3), width (2) and height (2).
inline constexpr std::int32_t kObjectHeadBytes = 11;
// The object segment's 16-bit size field holds byteCount + kObjectHeadBytes.
inline constexpr std::int32_t kMaxRleBytes = 65535 - kObjectHeadBytes;
// Room for every code within kMaxRleBytes, so a code that passes the limit
// is always stored whole; bytes past the store are only counted.
inline constexpr std::int32_t kRleStoreSize = 67000;
static_assert(kRleStoreSize > kMaxRleBytes);
// The index every fully transparent pixel is encoded with: the last one,
// which a palette of up to 255 colours leaves free.
inline constexpr std::int32_t kTransparentIndex = 255;

struct RleBitmap {
    std::array<std::uint8_t, kRleStoreSize> data{};
    std::int32_t byteCount = 0;
    // True when the last encoding gave some pixel the transparent index
    // because its alpha was 0; the palette segment then defines that index.
    bool usesTransparentIndex = false;
};

// Times in 90 kHz ticks (90.09 ticks per millisecond); each field name gives
// its offset from the start or end time, and the writer says why each offset
// has its value. Held in 64 bits so
// that times beyond the signed 32-bit tick range keep their value; the
// stream carries the low 32 bits of each.
struct PresentationTimes {
    std::int64_t startTicks = 0;
    std::int64_t startTicksMinus90 = 0;
    std::int64_t startTicksMinus5643 = 0;
    std::int64_t startTicksMinus5832 = 0;
    std::int64_t endTicks = 0;
    std::int64_t endTicksMinus90 = 0;
};

}  // namespace kolvar
