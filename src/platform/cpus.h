// How many processors the machine has running.
#pragma once

namespace kolvar {

// The number of online CPUs; at least 1.
int onlineCpuCount();

}  // namespace kolvar
