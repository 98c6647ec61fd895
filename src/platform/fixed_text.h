// A NUL-terminated byte string in a buffer of fixed capacity. Writes past
// the capacity are cut, never stored beyond the buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string_view>

namespace kolvar {

template <std::size_t Capacity>
class FixedText {
    static_assert(Capacity >= 1);

public:
    static constexpr std::size_t kCapacity = Capacity;
    static constexpr std::size_t kMaxLength = Capacity - 1;

    FixedText() { bytes_.fill('\0'); }
    explicit FixedText(std::string_view text) : FixedText() { assign(text); }

    // Stores text, cut to kMaxLength bytes.
    void assign(std::string_view text) {
        const std::size_t length = std::min(text.size(), kMaxLength);
        std::memcpy(bytes_.data(), text.data(), length);
        bytes_[length] = '\0';
    }
    // Appends text, cut so that the whole stays within kMaxLength bytes.
    void append(std::string_view text) {
        const std::size_t used = size();
        const std::size_t length = std::min(text.size(), kMaxLength - used);
        std::memcpy(bytes_.data() + used, text.data(), length);
        bytes_[used + length] = '\0';
    }
    void clear() { bytes_[0] = '\0'; }

    // Raw access for writers that place bytes and the terminator themselves
    // (the script reader); they must stay within kCapacity.
    char* data() { return bytes_.data(); }
    const char* c_str() const { return bytes_.data(); }
    std::size_t size() const { return std::strlen(bytes_.data()); }
    bool empty() const { return bytes_[0] == '\0'; }
    std::string_view view() const { return {bytes_.data(), size()}; }

    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const FixedText& text) { return out << text.view(); }

private:
    std::array<char, Capacity> bytes_;
};

}  // namespace kolvar
