#include <string>
#include <vector>

#include "inspect/inspect_run.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    kolvar::RealConsole console;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kolvar::inspect::runInspect(arguments, console);
}
