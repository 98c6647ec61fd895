#include "platform/console.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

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

// The waits give a person time to read the banner or the last line; in a
// pipe or a script they would only delay.
void RealConsole::waitMs(int milliseconds) {
    if (!personAtTerminal()) return;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, interrupt_, std::chrono::milliseconds(milliseconds), [] { return false; });
}

void RealConsole::keyPause() { waitForKey(interrupt_); }

}  // namespace kolvar
