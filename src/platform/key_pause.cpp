#include "platform/key_pause.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

// How often a waiting key pause looks at the stop request: soon enough
// for an interrupt to feel immediate.
constexpr int kStopCheckMs = 50;

// Waits until the terminal has a key or a stop is requested; true for a key.
bool keyArrives(int fd, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        pollfd ready{fd, POLLIN, 0};
        const int result = poll(&ready, 1, kStopCheckMs);
        if (result > 0) return true;
        if (result < 0 && errno != EINTR) return false;
    }
    return false;
}

void say(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

bool personAtTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

void waitForKey(std::stop_token stop) {
    const int fd = STDIN_FILENO;
    // The pause is for reading a message first: where standard output is
    // not a terminal (a pipe, a file) nobody sees that message, and a wait
    // for a key would look like a hang.
    if (!personAtTerminal() || stop.stop_requested()) return;
    RawTerminalMode mode(fd);
    if (!mode.active()) return;
    // Without a word the pause looks like a hang.
    say("Press a key to continue . . .");
    if (keyArrives(fd, stop)) {
        char key = 0;
        while (read(fd, &key, 1) < 0 && errno == EINTR) {
        }
    }
    say("\n");
}

}  // namespace kolvar
