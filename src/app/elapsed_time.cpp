/*
 * Splits a count of seconds into label fields by integer division.
 */
#include "app/elapsed_time.h"

namespace tavrel {
namespace {

// Holds for 0 to 99 only; the callers' % 60 ensures that.
void AppendTwoDigits(std::string& text, std::int64_t value)
{
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

} // namespace

std::string ElapsedTimeText(std::int64_t seconds, char timeSeparator)
{
    if (seconds < 0) {
        seconds = 0;
    }
    std::string text = "Elapsed Time: " + std::to_string(seconds / 3600);
    text += timeSeparator;
    // 3661 gives 61 % 60 = 1, shown as 01.
    AppendTwoDigits(text, seconds / 60 % 60);
    text += timeSeparator;
    AppendTwoDigits(text, seconds % 60);
    return text;
}

} // namespace tavrel
