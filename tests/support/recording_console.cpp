/*
 * Each Console call appends one Event under the mutex, keeping the order of calls across threads;
 * nothing actually sleeps or waits for a key. The readers take the same lock and rebuild their
 * views from the event list, either the stream text joined per kind or the pauses as words.
 */
#include "support/recording_console.h"

namespace kolvar::test {

void RecordingConsole::out(std::string_view text) {
    std::lock_guard lock(mutex_);
    events_.push_back({Kind::Out, std::string(text), 0});
}

void RecordingConsole::err(std::string_view text) {
    std::lock_guard lock(mutex_);
    events_.push_back({Kind::Err, std::string(text), 0});
}

void RecordingConsole::waitMs(int milliseconds) {
    std::lock_guard lock(mutex_);
    events_.push_back({Kind::Wait, {}, milliseconds});
}

void RecordingConsole::keyPause() {
    std::lock_guard lock(mutex_);
    events_.push_back({Kind::Key, {}, 0});
}

std::string RecordingConsole::outText() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const Event& event : events_)
        if (event.kind == Kind::Out) text += event.text;
    return text;
}

std::string RecordingConsole::errText() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const Event& event : events_)
        if (event.kind == Kind::Err) text += event.text;
    return text;
}

std::vector<RecordingConsole::Event> RecordingConsole::events() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while other threads keep
    // recording.
    return events_;
}

std::vector<std::string> RecordingConsole::pauses() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> words;
    for (const Event& event : events_) {
        // For example, waitMs(3000) gives "wait 3000".
        if (event.kind == Kind::Wait) words.push_back("wait " + std::to_string(event.milliseconds));
        if (event.kind == Kind::Key) words.push_back("key");
    }
    return words;
}

}  // namespace kolvar::test
