#pragma once
// The local date and time of day of a moment, as the user's system keeps it.

#include <ctime>

namespace tavrel {

// The broken-down local time of `moment`; all zeros should the system refuse it.
std::tm LocalTime(std::time_t moment);

// How far the local time of `moment` is ahead of UTC, in minutes (0 should the
// system refuse it).
int UtcOffsetMinutes(std::time_t moment);

} // namespace tavrel
