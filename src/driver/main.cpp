#include <cstdlib>

#include "driver/run.h"
#include "platform/console.h"
#include "platform/write_signals.h"

int main(int argc, char** argv) {
    kolvar::ignoreWriteSignals();
    kolvar::RealConsole console;
    return kolvar::runKolvar(argc, argv, console, {.threadsVariable = std::getenv("KOLVAR_THREADS")});
}
