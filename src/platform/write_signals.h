// Failed writes as errors, not as deaths.
#pragma once

namespace kolvar {

// A write past the file size limit (SIGXFSZ) or into a pipe whose reader
// has gone (SIGPIPE) kills a program by default: the stream would be left
// truncated on disk and nothing said. With both ignored, such a write fails
// with EFBIG or EPIPE, which the output checks report and the console
// shrugs off, so the run still ends the way it says. Process-wide, so only
// the program's entry calls it.
void ignoreWriteSignals();

}  // namespace kolvar
