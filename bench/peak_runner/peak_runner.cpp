// kolvar_peak_runner PROGRAM ARGUMENT: runs PROGRAM ARGUMENT as its child,
// with every standard stream on /dev/null, and prints the child's peak
// resident set in kilobytes and its exit code, "KB CODE".
//
// A child's peak resident set includes what its parent held when it forked
// it: Linux keeps the high-water mark across exec. The benchmarks run as a
// large process, so they start this small one, whose own child then starts
// from this program's few pages.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kolvar_peak_runner PROGRAM ARGUMENT\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(nothing, stream);
        execl(argv[1], argv[1], argv[2], static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 2;
    std::printf("%ld %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
