#include "platform/console.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/key_pause.h"

namespace kolvar {

std::string formatTextV(const char* format, std::va_list args) {
    // Most messages fit a line-sized buffer: format once, and only format
    // again when the text is longer.
    char line[512];
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < sizeof line) return std::string(line, static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

std::string formatText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    return text;
}

void printOut(Console& console, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    console.out(formatTextV(format, args));
    va_end(args);
}

void printErr(Console& console, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    console.err(formatTextV(format, args));
    va_end(args);
}

// Both streams are flushed at once so that their lines interleave on a
// terminal in the order the program wrote them.
void RealConsole::out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void RealConsole::err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void RealConsole::waitMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RealConsole::keyPause() { waitForKey(); }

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
    return events_;
}

std::vector<std::string> RecordingConsole::pauses() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> words;
    for (const Event& event : events_) {
        if (event.kind == Kind::Wait) words.push_back("wait " + std::to_string(event.milliseconds));
        if (event.kind == Kind::Key) words.push_back("key");
    }
    return words;
}

}  // namespace kolvar
