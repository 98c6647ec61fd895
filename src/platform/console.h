// The console the program talks through: its two output streams, timed
// waits and the key pause. The real one drives the terminal; the recording
// one captures everything so a whole run can be checked in-process.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

// Standard output and error, real sleeps, a real key read.
class RealConsole final : public Console {
public:
    void out(std::string_view text) override;
    void err(std::string_view text) override;
    void waitMs(int milliseconds) override;
    void keyPause() override;
};

// Says nothing and never waits: for runs where only the work counts.
class SilentConsole final : public Console {
public:
    void out(std::string_view) override {}
    void err(std::string_view) override {}
    void waitMs(int) override {}
    void keyPause() override {}
};

// Captures every stream write, wait and key pause in order, without waiting.
// Safe to share between threads.
class RecordingConsole final : public Console {
public:
    enum class Kind { Out, Err, Wait, Key };
    struct Event {
        Kind kind;
        std::string text;  // Out and Err
        int milliseconds;  // Wait
    };

    void out(std::string_view text) override;
    void err(std::string_view text) override;
    void waitMs(int milliseconds) override;
    void keyPause() override;

    std::string outText() const;
    std::string errText() const;
    std::vector<Event> events() const;
    // The pauses in order, as "wait 3000" and "key" words: a compact way to
    // compare a run's pauses with what is expected.
    std::vector<std::string> pauses() const;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace kolvar
