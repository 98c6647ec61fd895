/*
 * Sets SIGPIPE and SIGXFSZ to ignored, discarding the previous handlers std::signal returns.
 */
#include "platform/write_signals.h"

#include <csignal>

namespace kolvar {

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace kolvar
