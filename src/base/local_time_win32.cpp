/*
 * Converts through localtime_s, whose Windows form takes the destination first.
 */
#include "base/local_time.h"

namespace tavrel {

std::tm LocalTime(std::time_t moment)
{
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

} // namespace tavrel
