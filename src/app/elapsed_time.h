#pragma once
// The elapsed-time label of the main window.

#include <cstdint>
#include <string>

namespace tavrel {

// "Elapsed Time: " and the seconds as hours without a leading zero, then minutes
// and seconds as two digits each, joined by the regional time separator:
// 0 gives "Elapsed Time: 0:00:00", 61 "0:01:01", 3600 "1:00:00". The hours have
// no upper bound (32768 seconds give 9:06:08, 360000 give 100:00:00). A negative
// count, which no timer produces, is shown as 0.
std::string ElapsedTimeText(std::int64_t seconds, char timeSeparator);

} // namespace tavrel
