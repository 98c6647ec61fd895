#include <string>
#include <vector>

#include "inspect/inspect_run.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/write_signals.h"

int main(int argc, char** argv) {
    // A full disk or a file size limit fails a write instead of killing
    // the program with a picture half written.
    kolvar::ignoreWriteSignals();
    // Before any other thread starts: SIGINT, SIGTERM and SIGHUP end the run
    // at the next picture, with its outputs as they were.
    kolvar::InterruptSource interrupt;
    const kolvar::SignalWatcher watcher(interrupt);
    kolvar::RealConsole console(interrupt.token());
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kolvar::inspect::runInspect(arguments, console, &interrupt);
}
