#include "inspect/clock.h"

#include "platform/console.h"

namespace kolvar::inspect {

std::string clockText(std::int64_t ticks) {
    const char* sign = ticks < 0 ? "-" : "";
    const std::int64_t ms = (ticks < 0 ? -ticks : ticks) / kTicksPerMillisecond;
    return formatText("%s%lld:%02lld:%02lld.%03lld", sign, static_cast<long long>(ms / 3600000),
                      static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                      static_cast<long long>(ms % 1000));
}

}  // namespace kolvar::inspect
