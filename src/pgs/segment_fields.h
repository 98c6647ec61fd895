// Segments built field by field in a fixed buffer, for the writers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pgs/segment_layout.h"

namespace kolvar::pgs {

// Fills a fixed buffer with big-endian fields, one after the other. Values
// keep their low bits, as wide as the field.
template <std::size_t Capacity>
class FieldWriter {
public:
    void u8(std::uint32_t value) { bytes_[size_++] = static_cast<std::uint8_t>(value & 0xFF); }
    void u16(std::uint32_t value) {
        u8(value >> 8);
        u8(value);
    }
    void u24(std::uint32_t value) {
        u8(value >> 16);
        u16(value);
    }
    void u32(std::uint32_t value) {
        u16(value >> 16);
        u16(value);
    }
    // The 13-byte head of every segment. The stream carries the low 32
    // bits of each time.
    void header(std::int64_t pts, std::int64_t dts, std::uint8_t type, std::uint32_t payloadSize) {
        u8(kMagic0);
        u8(kMagic1);
        u32(low32(pts));
        u32(low32(dts));
        u8(type);
        u16(payloadSize);
    }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

private:
    static std::uint32_t low32(std::int64_t value) { return static_cast<std::uint32_t>(value); }

    std::array<std::uint8_t, Capacity> bytes_{};
    std::size_t size_ = 0;
};

// One segment: its head and a payload of PayloadBytes at the most.
template <std::size_t PayloadBytes>
using Segment = FieldWriter<kHeaderSize + PayloadBytes>;

}  // namespace kolvar::pgs
