// Where the subtitle stream goes: a file on disk (WholeFileOutput; tests
// keep it in memory).
#pragma once

#include <cstdint>
#include <span>

namespace kolvar {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all bytes; false when any of them could not be written.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace kolvar
