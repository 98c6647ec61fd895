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
// must outlive them. After a segment header that cannot be read (no
// marker, a size beyond the end) reading goes on at the next plausible
// segment, with an error saying where, why and how many bytes were skipped.
// "composition", "window", "palette", "object", "end" or "unknown", as
// messages name segments.
const char* segmentName(std::uint8_t type);

std::vector<DisplaySet> readDisplaySets(std::span<const std::uint8_t> stream, Findings& findings);

}  // namespace kolvar::inspect
