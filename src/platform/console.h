// The console the program talks through: its two output streams, timed
// waits and the key pause. The real one drives the terminal; tests give
// the program one that records.
#pragma once

#include <cstdarg>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace kolvar {

class Console {
public:
    virtual ~Console() = default;
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
    virtual void waitMs(int milliseconds) = 0;
    virtual void keyPause() = 0;
};

// printf-style formatting, so every message keeps the exact C formatting
// rules (%02d, %f and so on).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, std::va_list args);

void printOut(Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printErr(Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Standard output and error, real sleeps, a real key read. Waits and key
// pauses happen only for a person at a terminal (see personAtTerminal), and
// a stop request (an interrupt) cuts them short.
class RealConsole final : public Console {
public:
    explicit RealConsole(std::stop_token interrupt = {}) : interrupt_(std::move(interrupt)) {}
    void out(std::string_view text) override;
    void err(std::string_view text) override;
    void waitMs(int milliseconds) override;
    void keyPause() override;

private:
    std::stop_token interrupt_;
};

}  // namespace kolvar
