// Opening input files without risk of blocking.
#pragma once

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

}  // namespace kolvar
