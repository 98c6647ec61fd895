/*
 * Runs the peak runner in a child process with KOLVAR_THREADS set to the given count, handing it
 * the program and the script, and reads the child's standard output over a pipe. The runner's
 * one-line report "KB CODE" is parsed into a PeakMemory; if the pipe, the fork or the parse fails,
 * a default PeakMemory comes back instead.
 */
#include "peak_memory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kolvar::bench {

namespace {

// Reads what the runner prints, "KB CODE".
PeakMemory readReport(int fd) {
    std::string text;
    char buffer[64];
    // Reads until end of file, so this returns only once every copy of the pipe's write end is
    // closed.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    PeakMemory memory;
    if (std::sscanf(text.c_str(), "%ld %d", &memory.kilobytes, &memory.exitCode) != 2) return {};
    return memory;
}

}  // namespace

PeakMemory measurePeakMemory(const std::string& program, const std::string& script, const std::string& threads) {
    int report[2];
    if (pipe(report) != 0) return {};
    const pid_t runner = fork();
    if (runner < 0) return {};
    if (runner == 0) {
        // The child's standard output becomes the pipe's write end, so whatever the runner prints
        // reaches the parent.
        dup2(report[1], STDOUT_FILENO);
        close(report[0]);
        setenv("KOLVAR_THREADS", threads.c_str(), 1);
        execl(KOLVAR_PEAK_RUNNER, KOLVAR_PEAK_RUNNER, program.c_str(), script.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; nothing is printed, so the parent's parse fails.
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop would never see end of file.
    close(report[1]);
    const PeakMemory memory = readReport(report[0]);
    close(report[0]);
    int status = 0;
    // Only reaps the child: the film run's exit code comes from the report, not from this status.
    waitpid(runner, &status, 0);
    return memory;
}

}  // namespace kolvar::bench
