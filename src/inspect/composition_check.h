// What a composition shows, checked against what its epoch holds: each
// object defined, placed within the video and its window, and coloured by
// entries its palette defines.
#pragma once

#include <vector>

#include "inspect/display_set.h"
#include "inspect/epoch.h"
#include "inspect/findings.h"
#include "inspect/inspection.h"
#include "inspect/rect.h"

namespace kolvar::inspect {

// The composition's objects as shown; every problem goes to findings.
std::vector<ShownObject> checkComposition(const Composition& composition, const Epoch& epoch, const Rect& video,
                                          Findings& findings);

}  // namespace kolvar::inspect
