#include <cstdlib>

#include "driver/run.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "platform/write_signals.h"

int main(int argc, char** argv) {
    kolvar::ignoreWriteSignals();
    // Before any other thread starts, so that every thread leaves the
    // signals that end a run to the watcher.
    kolvar::InterruptSource interrupt;
    const kolvar::SignalWatcher watcher(interrupt);
    kolvar::RealConsole console(interrupt.token());
    return kolvar::runKolvar(argc, argv, console,
                             {.threadsVariable = std::getenv("KOLVAR_THREADS"),
                              .interrupt = &interrupt,
                              .enterProgramDirectory = &kolvar::changeDirectory});
}
