// Running the real kolvar binary as a child process.
#pragma once

#include <string>
#include <vector>

namespace kolvar::test {

struct ProcessResult {
    int exitCode = -1;      // -1 when the child did not exit normally
    int killedBySignal = 0;  // the signal that ended the child, 0 when it exited
    std::string out;
    std::string err;
    double seconds = 0;  // wall time from start to exit
};

struct ProcessOptions {
    std::string workingDirectory;  // empty: the test's own
    long fileSizeLimit = -1;       // bytes; -1 for none
    bool closeOutputAtStart = false;  // a reader of standard output that has already gone away
};

// Runs argv[0] with the given arguments, standard input from /dev/null.
// The child starts with SIGPIPE and SIGXFSZ at their defaults, as a shell
// starts a program, whatever the test process does with them.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace kolvar::test
