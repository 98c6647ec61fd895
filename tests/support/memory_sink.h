// A byte sink that keeps the stream in memory, for tests and benchmarks:
// the same buffer the driver builds each subtitle's display sets in.
#pragma once

#include "platform/byte_buffer.h"

namespace kolvar::test {

using MemorySink = ByteBuffer;

}  // namespace kolvar::test
