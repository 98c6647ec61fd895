// The peak memory of a piece of work, measured in a child process of its own
// so that nothing this process allocated before or after counts.
#pragma once

#include <functional>

namespace kolvar::bench {

struct PeakMemory {
    long kilobytes = -1;          // the child's maximum resident set; -1 when it could not run
    long baselineKilobytes = -1;  // the same for a child that does nothing: what it inherits,
                                  // included in kilobytes
    int exitCode = -1;            // what the work returned; -1 when the child did not exit normally
};

// Forks, runs work in the child and ends the child with its result.
PeakMemory measurePeakMemory(const std::function<int()>& work);

}  // namespace kolvar::bench
