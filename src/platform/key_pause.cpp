#include "platform/key_pause.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kolvar {

namespace {

// Puts the terminal into non-canonical, no-echo mode for its lifetime and
// restores the saved mode on every way out.
class RawTerminalMode {
public:
    explicit RawTerminalMode(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawTerminalMode() {
        if (active_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    RawTerminalMode(const RawTerminalMode&) = delete;
    RawTerminalMode& operator=(const RawTerminalMode&) = delete;
    bool active() const { return active_; }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

void waitForKey() {
    const int fd = STDIN_FILENO;
    // The pause is for reading a message first: where standard output is
    // not a terminal (a pipe, a file) nobody sees that message, and a wait
    // for a key would look like a hang.
    if (!isatty(fd) || !isatty(STDOUT_FILENO)) return;
    RawTerminalMode mode(fd);
    if (!mode.active()) return;
    char key = 0;
    while (read(fd, &key, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace kolvar
