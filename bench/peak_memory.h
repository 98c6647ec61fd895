// The peak memory of a whole run, measured on the real program, started by
// a small runner process: a child's peak would otherwise include all that
// this process held when it forked.
#pragma once

#include <string>

namespace kolvar::bench {

struct PeakMemory {
    long kilobytes = -1;  // the child's maximum resident set; -1 when it could not run
    int exitCode = -1;    // -1 when the child did not exit normally
};

// Runs `program script` with KOLVAR_THREADS set to threads, every standard
// stream on /dev/null (so no key pause waits), and waits for it.
PeakMemory measurePeakMemory(const std::string& program, const std::string& script, const std::string& threads);

}  // namespace kolvar::bench
