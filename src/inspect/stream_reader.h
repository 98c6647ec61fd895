// Splitting a whole PGS stream into display sets. Every segment's marker,
// type, size and payload layout is checked; nothing is trusted beyond the
// end of the stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "inspect/display_set.h"
#include "inspect/findings.h"

namespace kolvar::inspect {

// The display sets in stream order. Their spans point into stream, which
// must outlive them. A segment that cannot be read ends the reading, with
// an error saying where and why.
std::vector<DisplaySet> readDisplaySets(std::span<const std::uint8_t> stream, Findings& findings);

}  // namespace kolvar::inspect
