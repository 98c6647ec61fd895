#include "peak_memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kolvar::bench {

namespace {

struct ChildEnd {
    long kilobytes = -1;
    int exitCode = -1;
};

// wait4 gives the usage of that one child, where RUSAGE_CHILDREN would give
// the largest of all children so far.
ChildEnd runInChild(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) _exit(work());
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return {};
    return {usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

PeakMemory measurePeakMemory(const std::function<int()>& work) {
    // A child starts with what this process holds resident; memory freed
    // by earlier runs (kept in the allocator's per-thread pools) goes back
    // first, and the baseline child shows what is left.
    malloc_trim(0);
    const ChildEnd idle = runInChild([] { return 0; });
    const ChildEnd busy = runInChild(work);
    return {busy.kilobytes, idle.kilobytes, busy.exitCode};
}

}  // namespace kolvar::bench
