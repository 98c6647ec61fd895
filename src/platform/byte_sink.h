// Where the subtitle stream goes: a file on disk (tests keep it in memory).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace kolvar {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all bytes; false when any of them could not be written.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

// A file opened for writing ("wb": created or truncated). Every write and
// the close are checked, so a full disk is noticed.
class FileSink final : public ByteSink {
public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool open(const std::string& path);
    bool write(std::span<const std::uint8_t> bytes) override;
    // Flushes and closes; false when anything written could not be stored.
    bool close();

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace kolvar
