// Big-endian fields read from a byte span that never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kolvar::inspect {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - pos_; }
    // False once any read wanted more bytes than were left; such reads
    // give 0.
    bool ok() const { return ok_; }

    std::uint32_t u8() { return read(1); }
    std::uint32_t u16() { return read(2); }
    std::uint32_t u24() { return read(3); }
    std::uint32_t u32() { return read(4); }
    // The next count bytes (fewer when fewer are left).
    std::span<const std::uint8_t> take(std::size_t count) {
        if (count > remaining()) {
            ok_ = false;
            count = remaining();
        }
        const auto part = bytes_.subspan(pos_, count);
        pos_ += count;
        return part;
    }

private:
    std::uint32_t read(std::size_t width) {
        if (width > remaining()) {
            ok_ = false;
            pos_ = bytes_.size();
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[pos_ + i];
        pos_ += width;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace kolvar::inspect
