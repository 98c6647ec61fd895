// Fuzz input as a file the loader can open by path, kept in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kolvar::fuzzing {

class MemoryFile {
public:
    explicit MemoryFile(std::span<const std::uint8_t> bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // A path that opens the bytes as a regular file.
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace kolvar::fuzzing
