#include "driver/run.h"

namespace kolvar {

int runKolvar(int, const char* const*, Console&) { return 0; }

}  // namespace kolvar
