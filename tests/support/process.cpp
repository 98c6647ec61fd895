/*
 * Spawns a child with fork and execv and collects its standard output and error through two pipes.
 * The parent reads both pipes to end of file and then reaps the child with waitpid. execChild runs
 * only in the forked child: it rewires the standard descriptors, applies the options and replaces
 * the process image, exiting with 127 when chdir or execv fails. The parent must close its own
 * write ends before draining, because drain returns only once every read end reports end of file.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kolvar::test {

namespace {

[[noreturn]] void execChild(const std::vector<std::string>& argv, const ProcessOptions& options, int outFd,
                            int errFd) {
    // Rewired after fork, so only the child's descriptors change; a child that reads input sees
    // end of file at once.
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(127);
    // Ignored dispositions survive execv, so both are reset here; with SIGXFSZ at its default,
    // writing past the size limit ends the child by that signal.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (options.fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // There is no PATH search, so argv[0] must be a path. An empty argv leaves args[0] null, so
    // execv fails and the child exits with 127.
    execv(args[0], args.data());
    _exit(127);
}

// Reads both pipes until both close, so neither can fill up and block.
// A descriptor of -1 counts as already closed.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = (outFd >= 0) + (errFd >= 0);
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    int outPipe[2], errPipe[2];
    // Close-on-exec, so the child holds only the write ends it is given and
    // a reader that closes its end really leaves the pipe without a reader.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) execChild(argv, options, outPipe[1], errPipe[1]);
    // Without closing these copies the pipes keep a writer, and drain would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    // With no reader left, the child's first write to standard output meets a broken pipe, and
    // SIGPIPE at its default ends it.
    if (options.closeOutputAtStart) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    ProcessResult result;
    drain(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    waitpid(child, &status, 0);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.killedBySignal = WTERMSIG(status);
    return result;
}

}  // namespace kolvar::test
