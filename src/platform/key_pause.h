// The key pause: read one key without echo, when there is a key to read.
#pragma once

namespace kolvar {

// When standard input is a terminal, waits for one key press without echoing
// it, restoring the terminal mode afterwards. When standard input is anything
// else (a pipe, a file, /dev/null, closed) it returns at once, so scripts and
// CI never hang on a pause.
void waitForKey();

}  // namespace kolvar
