// The inspection as text for people (one line per display set, the
// findings, a summary) or as JSON Lines for scripts.
#pragma once

#include <string>

#include "inspect/inspection.h"

namespace kolvar::inspect {

// Findings that break the same rule more than once are given on one line,
// at the first, with their count and first display sets; everyFinding
// lists each on its own line.
std::string textReport(const Inspection& inspection, bool everyFinding = false);

// One JSON object per display set, each on its own line with the findings
// about it, then one line {"summary": ...} with the findings about no
// display set.
std::string jsonReport(const Inspection& inspection);

}  // namespace kolvar::inspect
