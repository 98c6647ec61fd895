// 90 kHz time stamps shown as clock times.
#pragma once

#include <cstdint>
#include <string>

namespace kolvar::inspect {

inline constexpr std::int64_t kTicksPerSecond = 90000;
inline constexpr std::int64_t kTicksPerMillisecond = 90;

// h:mm:ss.mmm, milliseconds cut toward zero.
std::string clockText(std::int64_t ticks);

}  // namespace kolvar::inspect
