// One run of kolvar-inspect: read the stream, print the report, write the
// pictures asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt.h"

namespace kolvar::inspect {

// Exit codes: 0 when the stream has no error (warnings and notes allowed),
// 1 when it has errors, 2 when it could not be inspected (command line,
// unreadable file, pictures that could not be written).
inline constexpr int kExitClean = 0;
inline constexpr int kExitStreamErrors = 1;
inline constexpr int kExitFailure = 2;
// A run ended by a signal (SIGINT, SIGTERM, SIGHUP) ends with this plus
// the signal's number, as shells report a program the signal killed.
inline constexpr int kExitSignalBase = 128;

// With an interrupt source, a stop it requests ends the run at the next
// picture: what the run was writing is taken back and every output is as
// it was.
int runInspect(const std::vector<std::string>& arguments, Console& console,
               const InterruptSource* interrupt = nullptr);

// Reads the whole file into bytes; false with the reason (the system's, or
// "not a regular file") when it cannot.
bool readStreamFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason);

}  // namespace kolvar::inspect
