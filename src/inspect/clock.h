// 90 kHz time stamps shown as clock times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pgs/decoding_model.h"

namespace kolvar::inspect {

using pgs::kTicksPerMillisecond;
using pgs::kTicksPerSecond;

// h:mm:ss.mmm, milliseconds cut toward zero.
std::string clockText(std::int64_t ticks);

// The number (from 1) of each time in time order; of equal times the
// earlier in the list comes first. Pictures are numbered this way.
std::vector<std::size_t> timeOrderNumbers(const std::vector<std::uint32_t>& times);

}  // namespace kolvar::inspect
