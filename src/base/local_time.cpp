/*
 * Breaks a moment down with localtime_r, which fills the caller's own buffer, not a shared static
 * one.
 */
#include "base/local_time.h"

namespace tavrel {

std::tm LocalTime(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

int UtcOffsetMinutes(std::time_t moment)
{
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) {
        return 0;
    }
    // tm_gmtoff is in seconds, positive east of UTC: 5400 gives 90.
    return static_cast<int>(local.tm_gmtoff / 60);
}

} // namespace tavrel
