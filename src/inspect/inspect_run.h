// One run of kolvar-inspect: read the stream, print the report, write the
// pictures asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace kolvar::inspect {

// Exit codes: 0 when the stream has no error (warnings and notes allowed),
// 1 when it has errors, 2 when it could not be inspected (command line,
// unreadable file, pictures that could not be written).
inline constexpr int kExitClean = 0;
inline constexpr int kExitStreamErrors = 1;
inline constexpr int kExitFailure = 2;

int runInspect(const std::vector<std::string>& arguments, Console& console);

// Reads the whole file into bytes; false with the reason (the system's, or
// "not a regular file") when it cannot.
bool readStreamFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason);

}  // namespace kolvar::inspect
