// The peak memory of a whole run, measured on the real program in a child
// process, so that nothing this process holds or has held counts.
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
