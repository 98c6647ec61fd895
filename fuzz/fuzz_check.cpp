/*
 * Reports a failed FUZZ_CHECK's file, line and condition on stderr, then aborts.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace kolvar::fuzzing {

void checkFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace kolvar::fuzzing
