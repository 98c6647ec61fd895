/*
 * Formats a Rect as the text the reports use for areas; the four fields print as signed 64-bit
 * numbers.
 */
#include "inspect/rect.h"

#include "platform/console.h"

namespace kolvar::inspect {

std::string rectText(const Rect& r) {
    return formatText("%lld,%lld %lldx%lld", static_cast<long long>(r.x), static_cast<long long>(r.y),
                      static_cast<long long>(r.width), static_cast<long long>(r.height));
}

}  // namespace kolvar::inspect
