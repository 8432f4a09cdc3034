// The Win32 side of the regional settings (built on Windows only): the user's
// decimal separator and time of day as Control Panel sets them.
#include "output/regional.h"

#include "base/win32_text.h"

#include <windows.h>

namespace tavrel {
namespace {

std::wstring UserLocaleInfo(LCTYPE type)
{
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH + 16] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, static_cast<int>(std::size(buffer)));
    return length > 1 ? std::wstring(buffer, static_cast<std::size_t>(length - 1)) : std::wstring();
}

// One ASCII character, or nothing: the separator stands in the table's UTF-8
// cells as one byte, and the insertion file's columns count it as one.
bool SingleByte(const std::wstring& text, char& out)
{
    const auto narrow = Utf8FromWide(text);
    if (!narrow || narrow->size() != 1) {
        return false;
    }
    out = (*narrow)[0];
    return true;
}

std::string UserTimeOfDay(int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = 2000;
    time.wMonth = 1;
    time.wDay = 1;
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    wchar_t buffer[128] = {};
    const int length =
        GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, buffer, static_cast<int>(std::size(buffer)));
    if (length <= 1) {
        return EnglishTimeOfDay(hour, minute, second);
    }
    return Utf8FromWideLossy(std::wstring_view(buffer, static_cast<std::size_t>(length - 1)));
}

} // namespace

RegionalSettings SystemRegionalSettings()
{
    RegionalSettings settings;
    char separator = '.';
    if (SingleByte(UserLocaleInfo(LOCALE_SDECIMAL), separator)) {
        settings.decimalSeparator = separator;
    }
    if (SingleByte(UserLocaleInfo(LOCALE_STIME), separator) && static_cast<unsigned char>(separator) < 0x80) {
        settings.timeSeparator = separator;
    }
    settings.formatTimeOfDay = UserTimeOfDay;
    return settings;
}

} // namespace tavrel
