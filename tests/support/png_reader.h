// Reading any PNG back as RGBA for tests, opaque ones included (kolvar's
// own decoder takes only pictures with transparency).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvar::test {

struct RgbaPng {
    bool read = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

RgbaPng readPngAsRgba(const std::string& path);

}  // namespace kolvar::test
