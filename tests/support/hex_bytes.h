// Byte sequences written as hexadecimal text ("00 C1 2C FF"), for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolvar::test {

// Reads pairs of hex digits; spaces between them are ignored.
inline std::vector<std::uint8_t> hexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ') continue;
        digits += c;
        if (digits.size() == 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return bytes;
}

}  // namespace kolvar::test
