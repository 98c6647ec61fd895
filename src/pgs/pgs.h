// The encoded picture and the presentation times of one subtitle.
#pragma once

#include <array>
#include <cstdint>

namespace kolvar {

inline constexpr std::int32_t kRleStoreSize = 67000;
// The object segment's 16-bit size field holds byteCount + 11.
inline constexpr std::int32_t kMaxRleBytes = 65535 - 11;

struct RleBitmap {
    std::array<std::uint8_t, kRleStoreSize> data{};
    std::int32_t byteCount = 0;
};

// Times in 90 kHz ticks (90.09 ticks per millisecond).
struct PresentationTimes {
    std::int32_t startTicks = 0;
    std::int32_t startTicksMinus90 = 0;
    std::int32_t startTicksMinus5643 = 0;
    std::int32_t startTicksMinus5832 = 0;
    std::int32_t endTicks = 0;
    std::int32_t endTicksMinus90 = 0;
};

}  // namespace kolvar
