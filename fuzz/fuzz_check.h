// The harnesses' checks: a failed check aborts with its message, and
// libFuzzer keeps the input that caused it.
#pragma once

namespace kolvar::fuzzing {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

}  // namespace kolvar::fuzzing

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::kolvar::fuzzing::checkFailed(#condition, __FILE__, __LINE__))
