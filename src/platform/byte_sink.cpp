/*
 * Writes bytes to a file opened for binary writing, with a sticky failure flag so that a failed
 * write, flush or close is still reported by close.
 */
#include "platform/byte_sink.h"

namespace kolvar {

FileSink::~FileSink() { close(); }

bool FileSink::open(const std::string& path) {
    close();
    failed_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool FileSink::write(std::span<const std::uint8_t> bytes) {
    // After one failure every later write is refused.
    if (file_ == nullptr || failed_) return false;
    if (bytes.empty()) return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    return !failed_;
}

bool FileSink::close() {
    if (file_ == nullptr) return !failed_;
    if (std::fflush(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace kolvar
