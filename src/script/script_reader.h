// Reading the subtitle script into raw attribute texts.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/console.h"
#include "script/script.h"

namespace kolvar {

// Reads the whole script at scriptPath and stores the root's settings texts
// and every subtitle's attribute texts. Prints its progress and, on failure,
// the reason; returns false after any failure.
//
// Unlike the other steps the reader speaks for itself: its progress lines
// come before and after the scan, the one error comes at the point the scan
// stops, and only a failed open waits for a key. Handing all that back to
// the driver would need a result as detailed as the transcript itself.
bool loadScript(const char* scriptPath, ScriptSettings& settings, SubtitleTable& table, Console& console);

// Scans script text already in memory. data must be followed by at least
// kScriptSlack readable zero bytes (the tag look-ahead reads past the end).
// Prints only the scan's own messages (errors and the completion line).
inline constexpr std::size_t kScriptSlack = 32;
bool scanScript(const char* data, std::size_t size, ScriptSettings& settings, SubtitleTable& table, Console& console);

// True when every character of name equals the data character at the same
// distance from position. A position before the data never matches.
bool matchAt(std::string_view name, const char* data, std::ptrdiff_t position);

}  // namespace kolvar
