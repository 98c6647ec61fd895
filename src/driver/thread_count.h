// How many threads a run converts its subtitles with.
#pragma once

#include <string>

namespace kolvar {

// More threads than this gain nothing on any machine the converter meets,
// and a number this size is surely a typing slip.
inline constexpr int kMaxThreads = 1024;

struct ThreadChoice {
    int threads = 1;    // 1 to kMaxThreads when error is empty
    std::string error;  // the "Error: " line to print when the setting is unusable
};

// The threads for a run: the KOLVAR_THREADS text when it is set (variable
// not null), a whole number from 1 to kMaxThreads in plain decimal digits;
// otherwise the online CPUs, at most kMaxThreads.
ThreadChoice chooseThreadCount(const char* variable, int onlineCpus);

}  // namespace kolvar
