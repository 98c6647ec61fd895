/*
 * Turns the KOLVAR_THREADS text, or the online CPU count when it is unset, into a thread count,
 * and words the error line for a text that is refused.
 */
#include "driver/thread_count.h"

#include <algorithm>
#include <string_view>

#include "platform/console.h"

namespace kolvar {

namespace {

// Digits only: no sign, no spaces, nothing after the number.
bool readThreadCount(std::string_view text, int& threads) {
    if (text.empty()) return false;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > kMaxThreads) return false;  // also keeps long digit runs from overflowing
    }
    // Only an all-zero text such as "0" or "000" gets here below 1, since every digit passed the
    // check above.
    if (value < 1) return false;
    threads = static_cast<int>(value);
    return true;
}

}  // namespace

std::optional<int> chooseThreadCount(const char* variable, int onlineCpus) {
    // An unset variable falls back to the CPUs: 0 or a negative count gives 1, and 4096 gives
    // kMaxThreads.
    if (variable == nullptr) return std::clamp(onlineCpus, 1, kMaxThreads);
    int threads = 1;
    if (!readThreadCount(variable, threads)) return std::nullopt;
    return threads;
}

std::string unusableThreadCountLine(const char* variable) {
    return formatText("Error: KOLVAR_THREADS is \"%s\"; it must be a number of threads from 1 to %d\n", variable,
                      kMaxThreads);
}

}  // namespace kolvar
