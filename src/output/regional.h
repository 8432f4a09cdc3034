#pragma once
// The user's regional settings that the table and the insertion file follow: the
// decimal separator of numbers and the form of a time of day. One value carries
// them, so the writer reads no global state and tests can pin any form.

#include <functional>
#include <string>

namespace tavrel {

struct RegionalSettings {
    char decimalSeparator = '.';
    char timeSeparator = ':';
    // A time of day as the settings write it; empty means EnglishTimeOfDay.
    std::function<std::string(int hour, int minute, int second)> formatTimeOfDay;
};

// The English form: hour without a leading zero on a 12-hour clock, minutes and
// seconds as two digits, then AM or PM: (14, 5, 9) gives "2:05:09 PM".
std::string EnglishTimeOfDay(int hour, int minute, int second);

// settings.formatTimeOfDay, or EnglishTimeOfDay when it is empty.
std::string FormatTimeOfDay(const RegionalSettings& settings, int hour, int minute, int second);

// The settings of the user's locale: LC_NUMERIC's radix character and LC_TIME's
// time format, read through a locale object of their own so that the program's
// global locale stays as it is. A separator of more than one byte (no 8-bit file
// can carry it) falls back to '.'; a locale that cannot be loaded gives the "C"
// forms ('.' and "%H:%M:%S").
RegionalSettings SystemRegionalSettings();

} // namespace tavrel
