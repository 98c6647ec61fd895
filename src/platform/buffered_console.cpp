/*
 * Records each console call as an event in one vector, in call order; replay later makes the same
 * calls on another console, so nothing reaches a stream or pauses until then.
 */
#include "platform/buffered_console.h"

namespace kolvar {

void BufferedConsole::out(std::string_view text) { events_.push_back({Kind::Out, std::string(text), 0}); }

void BufferedConsole::err(std::string_view text) { events_.push_back({Kind::Err, std::string(text), 0}); }

void BufferedConsole::waitMs(int milliseconds) { events_.push_back({Kind::Wait, {}, milliseconds}); }

void BufferedConsole::keyPause() { events_.push_back({Kind::Key, {}, 0}); }

// Replay leaves the events in place, so one recording can be played more than once.
void BufferedConsole::replay(Console& target) const {
    for (const Event& event : events_) {
        switch (event.kind) {
            case Kind::Out:
                target.out(event.text);
                break;
            case Kind::Err:
                target.err(event.text);
                break;
            case Kind::Wait:
                target.waitMs(event.milliseconds);
                break;
            case Kind::Key:
                target.keyPause();
                break;
        }
    }
}

}  // namespace kolvar
