/*
 * Converts through localtime_r, which fills the caller's struct, not shared storage.
 */
#include "base/local_time.h"

namespace tavrel {

std::tm LocalTime(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

} // namespace tavrel
