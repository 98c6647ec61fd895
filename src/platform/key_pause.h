// The key pause: read one key without echo, when there is a key to read.
#pragma once

namespace kolvar {

// When standard input and standard output are both terminals, waits for one
// key press without echoing it, restoring the terminal mode afterwards.
// Otherwise (input or output a pipe, a file, /dev/null, closed) it returns at
// once: scripts and CI never hang on a pause, and nobody waits on a message
// that went into a pipe.
void waitForKey();

}  // namespace kolvar
