// A byte sink that keeps what is written in memory, to be written on
// elsewhere later in one piece.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_sink.h"

namespace kolvar {

class ByteBuffer final : public ByteSink {
public:
    bool write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kolvar
