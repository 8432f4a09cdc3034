/*
 * Finds the UTC offset by breaking the moment down twice, as local time and as UTC, and
 * subtracting the two as minute counts from 1970.
 */
#include "base/local_time.h"

namespace tavrel {

std::tm LocalTime(std::time_t moment)
{
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

namespace {

// Days from 1970-01-01 of a broken-down date (proleptic Gregorian).
long long DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    // Months count from March, so a leap day falls at the year's end: 1 March gives 0, 1 January
    // 306.
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long long MinutesOf(const std::tm& t)
{
    return (DaysFromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) * 24 + t.tm_hour) * 60 + t.tm_min;
}

} // namespace

int UtcOffsetMinutes(std::time_t moment)
{
    std::tm local{};
    std::tm utc{};
    if (localtime_s(&local, &moment) != 0 || gmtime_s(&utc, &moment) != 0) {
        return 0;
    }
    // Whole dates are counted, so midnight between the two does no harm: 00:30 against 23:30 the
    // day before gives 60.
    return static_cast<int>(MinutesOf(local) - MinutesOf(utc));
}

} // namespace tavrel
