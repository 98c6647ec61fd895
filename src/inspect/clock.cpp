/*
 * Turns tick counts into h:mm:ss.mmm clock text, and numbers a list of times by their place in
 * time order.
 */
#include "inspect/clock.h"

#include <algorithm>
#include <numeric>

#include "platform/console.h"

namespace kolvar::inspect {

std::string clockText(std::int64_t ticks) {
    const char* sign = ticks < 0 ? "-" : "";
    // The magnitude is truncated to whole milliseconds and the sign printed apart, so 3723004 ms
    // reads 1:02:03.004 and hours have no upper limit.
    const std::int64_t ms = (ticks < 0 ? -ticks : ticks) / kTicksPerMillisecond;
    return formatText("%s%lld:%02lld:%02lld.%03lld", sign, static_cast<long long>(ms / 3600000),
                      static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                      static_cast<long long>(ms % 1000));
}

std::vector<std::size_t> timeOrderNumbers(const std::vector<std::uint32_t>& times) {
    std::vector<std::size_t> order(times.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps equal times in input order: times {30, 10, 30} give numbers {2, 1, 3}.
    std::stable_sort(order.begin(), order.end(),
                     [&times](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    std::vector<std::size_t> numbers(times.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) numbers[order[rank]] = rank + 1;
    return numbers;
}

}  // namespace kolvar::inspect
