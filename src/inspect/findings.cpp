/*
 * Counts findings by severity and groups them by display set for reporting.
 */
#include "inspect/findings.h"

#include <algorithm>

namespace kolvar::inspect {

std::size_t Findings::count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(list_.begin(), list_.end(), [severity](const Finding& f) { return f.severity == severity; }));
}

std::vector<std::vector<const Finding*>> findingsBySet(const Findings& findings, std::size_t setCount) {
    std::vector<std::vector<const Finding*>> groups(setCount + 1);
    // Set numbers above setCount go to entry 0 with findings outside any set; setCount + 1 groups
    // make index setCount valid.
    for (const Finding& f : findings.list()) groups[f.displaySet <= setCount ? f.displaySet : 0].push_back(&f);
    return groups;
}

}  // namespace kolvar::inspect
