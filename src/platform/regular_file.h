// Opening input files without risk of blocking.
#pragma once

namespace kolvar {

// Opens path for reading when it is a regular file and returns its
// descriptor, or -1. A directory, FIFO or device is refused: a FIFO without
// a writer, or a device, could block a read forever. The open itself does
// not wait (O_NONBLOCK), and the descriptor is blocking again on return.
int openRegularFile(const char* path);

}  // namespace kolvar
