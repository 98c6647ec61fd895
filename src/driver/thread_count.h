// How many threads a run converts its subtitles with.
#pragma once

#include <optional>
#include <string>

namespace kolvar {

// More threads than this gain nothing on any machine the converter meets,
// and a number this size is surely a typing slip.
inline constexpr int kMaxThreads = 1024;

// The threads for a run: the KOLVAR_THREADS text when it is set (variable
// not null), a whole number from 1 to kMaxThreads in plain decimal digits;
// otherwise the online CPUs, at most kMaxThreads. Nothing when the text is
// set but is no such number.
std::optional<int> chooseThreadCount(const char* variable, int onlineCpus);

// The "Error: " line for a KOLVAR_THREADS text chooseThreadCount refused.
std::string unusableThreadCountLine(const char* variable);

}  // namespace kolvar
