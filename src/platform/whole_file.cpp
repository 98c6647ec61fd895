#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

namespace kolvar {

namespace {

// As many links as the kernel itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;
// The temporary name is ".NAME.XXXXXX": NAME is cut so that the whole
// stays within the 255 bytes a file name may have.
constexpr std::size_t kMaxTemporaryStem = 240;
constexpr std::size_t kRandomLetters = 6;
// Names are random, so a clash means another writer is busy beside us;
// after this many the folder is taken as unusable.
constexpr int kTemporaryAttempts = 100;
// What a new file gets before the umask, as with fopen.
constexpr mode_t kNewFileMode = 0666;

std::string_view directoryOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The path the output really is: a symbolic link is replaced by its target
// (relative targets are taken from the link's folder), hop by hop, so that
// the rename replaces the target and the link stays a link. A dangling
// link gives its target, which is then created, as opening it would.
std::string followLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return path;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : std::string(directoryOf(path)) + link;
    }
    return path;  // a loop: opening it fails as it should
}

std::string randomLetters(std::random_device& random) {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string letters;
    for (std::size_t k = 0; k < kRandomLetters; ++k) letters += kLetters[pick(random)];
    return letters;
}

// Creates a new file beside target, readable and writable as a new file
// would be under the umask; -1 when the folder takes no new file.
int createTemporary(const std::string& target, std::string& temporary) {
    const std::string_view name = std::string_view(target).substr(directoryOf(target).size());
    const std::string stem =
        std::string(directoryOf(target)) + "." + std::string(name.substr(0, kMaxTemporaryStem)) + ".";
    std::random_device random;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = stem + randomLetters(random);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// True when an existing file may be written: opened for writing without
// truncating, so nothing of it changes.
bool mayWrite(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

WholeFileOutput::~WholeFileOutput() { discard(); }

bool WholeFileOutput::open(const std::string& path) {
    discard();
    failed_ = false;
    error_ = 0;
    target_ = followLinks(path);
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error_ = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) cannot be replaced by a
        // file: it is written as it is.
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr) error_ = errno;
        return file_ != nullptr;
    }
    if (exists && !mayWrite(target_)) {
        error_ = errno;
        return false;
    }
    const int fd = createTemporary(target_, temporary_);
    if (fd < 0) {
        error_ = errno;
        temporary_.clear();
        return false;
    }
    // The replacement keeps the permissions of the file it replaces.
    if (exists) ::fchmod(fd, existing.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error_ = errno;
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool WholeFileOutput::write(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr || failed_) return false;
    if (bytes.empty()) return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail();
    return !failed_;
}

bool WholeFileOutput::commit() {
    if (file_ == nullptr) return false;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) fail();
    // On disk before it takes the output's name: a crash just after the
    // rename must not leave an empty file where the old one was.
    if (!failed_ && !temporary_.empty() && ::fsync(::fileno(file_)) != 0) fail();
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    if (temporary_.empty()) return !failed_;
    if (!failed_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail();
    if (failed_) ::unlink(temporary_.c_str());
    temporary_.clear();
    return !failed_;
}

void WholeFileOutput::fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
}

void WholeFileOutput::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    WholeFileOutput output;
    return output.open(path) && output.write(bytes) && output.commit();
}

}  // namespace kolvar
