// A byte sink that keeps the stream in memory, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_sink.h"

namespace kolvar::test {

class MemorySink final : public ByteSink {
public:
    bool write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kolvar::test
