#include "peak_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace kolvar::bench {

namespace {

[[noreturn]] void execProgram(const std::string& program, const std::string& script, const std::string& threads) {
    const int nothing = open("/dev/null", O_RDWR);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(nothing, stream);
    setenv("KOLVAR_THREADS", threads.c_str(), 1);
    execl(program.c_str(), program.c_str(), script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

}  // namespace

PeakMemory measurePeakMemory(const std::string& program, const std::string& script, const std::string& threads) {
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) execProgram(program, script, threads);
    // wait4 gives the usage of that one child, where RUSAGE_CHILDREN would
    // give the largest of all children so far.
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return {};
    return {usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace kolvar::bench
