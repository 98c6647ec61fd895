/*
 * Counts online CPUs through sysconf, using 1 on failure.
 */
#include "platform/cpus.h"

#include <unistd.h>

namespace kolvar {

int onlineCpuCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : static_cast<int>(count);
}

}  // namespace kolvar
