#include "geometry/geometry_numbers.h"

#include <cmath>
#include <limits>

namespace tavrel {

std::int32_t RoundToInt32(double value)
{
    // nearbyint honours the current rounding mode; the program never leaves the
    // default (to nearest, ties to even), which is the rounding wanted here.
    const double rounded = std::nearbyint(value);
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace tavrel
