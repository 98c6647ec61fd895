/*
 * Copies the fuzz input into an anonymous in-memory file and names it by its /proc/self/fd path,
 * so that code which opens files by path can read it; the descriptor is closed when the object is
 * destroyed.
 */
#include "memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_check.h"

namespace kolvar::fuzzing {

MemoryFile::MemoryFile(std::span<const std::uint8_t> bytes) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
    FUZZ_CHECK(fd_ >= 0);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        FUZZ_CHECK(n > 0);
        written += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

}  // namespace kolvar::fuzzing
