// One pixel's colour in tests: the four bytes R, G, B, A as RgbaImage
// stores them.
#pragma once

#include <array>
#include <cstdint>

namespace kolvar::test {

using Colour = std::array<std::uint8_t, 4>;

}  // namespace kolvar::test
