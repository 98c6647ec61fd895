#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace kolvar {

namespace {

// What a read asks for beyond the size the file claimed when it was opened
// (files that grow, and files such as those of /proc that claim none).
constexpr std::size_t kReadAheadBytes = 1 << 16;

// The open of openRegularFile, saying why it failed.
FileDescriptor openForReading(const char* path, FileContents& contents) {
    FileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        contents.status = FileReadStatus::CannotOpen;
        contents.error = errno;
        return {};
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        contents.status = FileReadStatus::CannotOpen;
        contents.error = errno;
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        contents.status = FileReadStatus::NotRegularFile;
        contents.error = S_ISDIR(info.st_mode) ? EISDIR : 0;
        return {};
    }
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        contents.status = FileReadStatus::CannotOpen;
        contents.error = errno;
        return {};
    }
    return file;
}

// The bytes of fd from its start to its end into bytes, which is sized for
// what the file claimed when it was opened (one more). A file that ends
// before that has changed while it was read, or claims what it does not
// hold: a failed read.
FileReadStatus readToEnd(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& bytes, int& error) {
    const std::size_t claimed = bytes.size() - 1;
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes) {
                error = EFBIG;
                return FileReadStatus::TooLarge;
            }
            bytes.resize(got + kReadAheadBytes);
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return FileReadStatus::ReadFailed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) {
        error = EFBIG;
        return FileReadStatus::TooLarge;
    }
    if (got < claimed) return FileReadStatus::ReadFailed;
    bytes.resize(got);
    return FileReadStatus::Read;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor openRegularFile(const char* path) {
    FileContents ignored;
    return openForReading(path, ignored);
}

FileContents readRegularFile(const char* path, std::size_t maxBytes) {
    FileContents contents;
    const FileDescriptor file = openForReading(path, contents);
    if (!file.isOpen()) return contents;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        contents.status = FileReadStatus::ReadFailed;
        contents.error = errno;
        return contents;
    }
    const auto claimed = static_cast<std::uint64_t>(info.st_size);
    if (claimed > maxBytes) {
        contents.status = FileReadStatus::TooLarge;
        contents.error = EFBIG;
        return contents;
    }
    try {
        // One byte more than claimed, so that the end shows in the first
        // pass when the file is as large as it said.
        contents.bytes.resize(static_cast<std::size_t>(claimed) + 1);
        contents.status = readToEnd(file.get(), maxBytes, contents.bytes, contents.error);
    } catch (const std::bad_alloc&) {
        contents.status = FileReadStatus::OutOfMemory;
        contents.error = ENOMEM;
    }
    if (contents.status != FileReadStatus::Read) std::vector<std::uint8_t>().swap(contents.bytes);
    return contents;
}

const char* fileReadReason(const FileContents& contents) {
    if (contents.error != 0) return std::strerror(contents.error);
    switch (contents.status) {
        case FileReadStatus::NotRegularFile: return "not a regular file";
        case FileReadStatus::ReadFailed: return "it ended before the size it stated";
        default: return "";
    }
}

}  // namespace kolvar
