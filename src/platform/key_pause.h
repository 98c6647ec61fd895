// The key pause: read one key without echo, when there is a key to read.
#pragma once

#include <stop_token>

namespace kolvar {

// True when standard input and standard output are both terminals: someone
// is there to read what the program says and to press a key. Pauses are
// for such a person only; in a pipe, a script or CI they would only delay.
bool personAtTerminal();

// When a person is at the terminal, says "Press a key to continue . . ." on
// standard error and waits for one key press without echoing it, restoring
// the terminal mode afterwards. Otherwise (input or output a pipe, a file,
// /dev/null, closed) it returns at once: scripts and CI never hang on a
// pause, and nobody waits on a message that went into a pipe. A stop
// request ends the wait too.
void waitForKey(std::stop_token stop = {});

}  // namespace kolvar
