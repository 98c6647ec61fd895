// A console that keeps what one piece of work says and pauses for, so that
// the work can run on any thread and its events be played on the real
// console later, in their order, exactly as if they had happened then.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kolvar {

// One owner at a time: not for sharing between threads.
class BufferedConsole final : public Console {
public:
    void out(std::string_view text) override;
    void err(std::string_view text) override;
    void waitMs(int milliseconds) override;
    void keyPause() override;

    // Plays every event on target in the order it was recorded: the texts
    // to their streams, the waits and key pauses as real pauses there.
    void replay(Console& target) const;
    bool empty() const { return events_.empty(); }

private:
    enum class Kind { Out, Err, Wait, Key };
    struct Event {
        Kind kind;
        std::string text;      // Out and Err
        int milliseconds = 0;  // Wait
    };
    std::vector<Event> events_;
};

}  // namespace kolvar
