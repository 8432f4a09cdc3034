#include "output/regional.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <type_traits>

// The user's settings come from regional_win32.cpp on Windows; the English
// forms below serve both.
#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

namespace tavrel {
#ifndef _WIN32
namespace {

using LocaleObject = std::remove_pointer_t<locale_t>;
struct LocaleDeleter {
    void operator()(LocaleObject* locale) const { freelocale(locale); }
};
// Shared by the time formatter, which may outlive the settings it came with.
using LocaleHandle = std::shared_ptr<LocaleObject>;

LocaleHandle UserLocale()
{
    // "" takes each category from the environment (LC_ALL, LC_NUMERIC / LC_TIME, LANG).
    locale_t locale = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    // newlocale fails when the environment names a locale that is not installed; "C" then stands
    // in for both categories.
    if (locale == static_cast<locale_t>(nullptr)) {
        locale = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }
    if (locale == static_cast<locale_t>(nullptr)) {
        return nullptr;
    }
    return LocaleHandle(locale, LocaleDeleter{});
}

std::string FormatWithLocale(const LocaleHandle& locale, const std::string& format, int hour, int minute, int second)
{
    std::tm clock{};
    clock.tm_hour = hour;
    clock.tm_min = minute;
    clock.tm_sec = second;
    // A zeroed tm has day 0, which is out of range; day 1 and year 100 (2000) keep the date valid
    // should the format use it.
    clock.tm_mday = 1;
    clock.tm_year = 100;
    char buffer[128];
    // strftime_l returns 0 when the text does not fit and leaves the buffer unspecified, so the
    // string is built from the length and comes out empty.
    const std::size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &clock, locale.get());
    return std::string(buffer, length);
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The locale's time format with ASCII digits: the file is written in an 8-bit
// code page, where the digits of fa_IR (%OH, the locale's own digits) or an
// AM/PM marker in Devanagari (hi_IN) would come out as question marks. The
// order and the separators stay the locale's; a marker that is not ASCII
// becomes AM or PM.
std::string AsciiTimeFormat(const std::string& format, bool asciiMarker, int hour)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        out.push_back(format[i]);
        if (format[i] != '%' || i + 1 == format.size()) {
            continue;
        }
        std::size_t next = i + 1;
        if (format[next] == 'E' || format[next] == 'O') {
            ++next; // %OH is %H in the locale's digits; %EX its era form
        }
        if (next < format.size() && (format[next] == 'p' || format[next] == 'P') && !asciiMarker) {
            out.back() = hour < 12 ? 'A' : 'P';
            out.push_back('M');
        } else if (next < format.size()) {
            out.push_back(format[next]);
        }
        i = next;
    }
    return out;
}

} // namespace
#endif

std::string EnglishTimeOfDay(int hour, int minute, int second)
{
    // Hours 0 and 12 both show as 12 (0 gives 12 AM, 12 gives 12 PM), while 13 gives 1.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12, minute, second, hour < 12 ? "AM" : "PM");
    return buffer;
}

std::string FormatTimeOfDay(const RegionalSettings& settings, int hour, int minute, int second)
{
    return settings.formatTimeOfDay ? settings.formatTimeOfDay(hour, minute, second)
                                    : EnglishTimeOfDay(hour, minute, second);
}

#ifndef _WIN32
RegionalSettings SystemRegionalSettings()
{
    RegionalSettings settings;
    const LocaleHandle locale = UserLocale();
    if (!locale) {
        settings.formatTimeOfDay = [](int h, int m, int s) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, s);
            return std::string(buffer);
        };
        return settings;
    }

    const char* radix = nl_langinfo_l(RADIXCHAR, locale.get());
    if (radix != nullptr && std::strlen(radix) == 1) {
        settings.decimalSeparator = radix[0];
    }

    const char* timeFormat = nl_langinfo_l(T_FMT, locale.get());
    std::string format = timeFormat != nullptr && timeFormat[0] != '\0' ? timeFormat : "%H:%M:%S";
    const char* am = nl_langinfo_l(AM_STR, locale.get());
    const char* pm = nl_langinfo_l(PM_STR, locale.get());
    const bool asciiMarker = am != nullptr && pm != nullptr && IsAscii(am) && IsAscii(pm);
    settings.formatTimeOfDay = [locale, format, asciiMarker](int h, int m, int s) {
        return FormatWithLocale(locale, AsciiTimeFormat(format, asciiMarker, h), h, m, s);
    };

    // The separator is whatever the locale puts after the hour's digits.
    const std::string sample = settings.formatTimeOfDay(13, 24, 35);
    const std::size_t afterHour = sample.find_first_not_of("0123456789", sample.find_first_of("0123456789"));
    if (afterHour != std::string::npos && static_cast<unsigned char>(sample[afterHour]) < 0x80) {
        settings.timeSeparator = sample[afterHour];
    }
    return settings;
}

#endif

} // namespace tavrel
