// Consoles for tests and benchmarks: one that records, one that is silent.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kolvar::test {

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

}  // namespace kolvar::test
