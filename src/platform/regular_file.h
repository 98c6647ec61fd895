// Reading input files without risk of blocking: the one way the programs
// read a script, a picture or a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolvar {

// An open file descriptor, closed when the object goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Hands the descriptor over; the caller closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Opens path for reading when it is a regular file; otherwise the result is
// not open. A directory, FIFO or device is refused: a FIFO without a writer,
// or a device, could block a read forever. The open itself does not wait
// (O_NONBLOCK), and the descriptor is blocking again on return.
FileDescriptor openRegularFile(const char* path);

enum class FileReadStatus {
    Read,
    CannotOpen,      // missing, no permission, ...
    NotRegularFile,  // a directory, FIFO or device (see openRegularFile)
    TooLarge,        // more bytes than the reader's limit
    OutOfMemory,
    ReadFailed,      // an error of the system while reading, or fewer bytes than the file stated
};

struct FileContents {
    FileReadStatus status = FileReadStatus::CannotOpen;
    // Why it failed, as an errno value: the system's own for an open or a
    // read, EISDIR for a directory, EFBIG beyond the limit, ENOMEM; 0 for
    // another kind of file than a directory, for a file that ended early,
    // and after a read.
    int error = 0;
    std::vector<std::uint8_t> bytes;  // the whole file when Read; empty otherwise
};

// Reads the whole regular file at path, up to maxBytes bytes (a file that
// has more is TooLarge). A read cut short by a signal is retried. Reads on
// to the end of the file, past the size it stated when it was opened (as
// the files of /proc, which state none, need); a file that ends before
// that size is a failed read. Never throws.
FileContents readRegularFile(const char* path, std::size_t maxBytes);

// The failure in a few words for a message ("No such file or directory",
// "Is a directory", "not a regular file", "File too large", ...); empty
// after a read.
const char* fileReadReason(const FileContents& contents);

}  // namespace kolvar
