// The system's ANSI code page.
#include "base/code_page.h"

#include "base/win32_text.h"

#include <windows.h>

namespace tavrel {

std::string Utf8FromCodePage(std::string_view text)
{
    bool ascii = true;
    for (const char c : text) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        return std::string(text);
    }
    return Utf8FromWideLossy(WideFromCodePage(text));
}

char CodePageByte(char32_t c)
{
    // UTF-8 and UTF-7 need several bytes for these, and refuse the flags.
    if (c > 0xFFFF || GetACP() == CP_UTF8 || GetACP() == CP_UTF7) {
        return '?';
    }
    const wchar_t wide = static_cast<wchar_t>(c);
    char bytes[4];
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr, &usedDefault);
    return length == 1 && usedDefault == FALSE ? bytes[0] : '?';
}

} // namespace tavrel
