/*
 * Converts texts through the Windows API and turns error codes into words. Two private helpers do
 * the work, one for each direction, and the public functions choose the code page or the flags for
 * them. Both helpers call the API twice, first for the length and then for the text.
 */
#include "base/win32_text.h"

#include <windows.h>

namespace tavrel {

namespace {

std::wstring Widen(UINT codePage, std::string_view text)
{
    // The API fails on a length of 0, so an empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    }
    return wide;
}

std::optional<std::string> ToUtf8(std::wstring_view text, DWORD flags)
{
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    // With WC_ERR_INVALID_CHARS a lone surrogate ends here; with flags 0 it is replaced instead.
    if (length <= 0) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace

std::wstring WideFromUtf8(std::string_view text) { return Widen(CP_UTF8, text); }

std::optional<std::string> Utf8FromWide(std::wstring_view text) { return ToUtf8(text, WC_ERR_INVALID_CHARS); }

std::string Utf8FromWideLossy(std::wstring_view text) { return ToUtf8(text, 0).value_or(std::string()); }

std::wstring WideFromCodePage(std::string_view text) { return Widen(CP_ACP, text); }

std::string SystemErrorText(unsigned long error, std::string_view insert)
{
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves "%1" in the text, since no arguments are passed for it.
    // The system allocates the buffer, which LocalFree must release after the copy.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(error);
    }
    std::string narrow = Utf8FromWideLossy(text);
    if (!insert.empty()) {
        // The search goes on behind the inserted text, so an insert that itself holds "%1" cannot
        // loop forever.
        for (std::size_t at = narrow.find("%1"); at != std::string::npos; at = narrow.find("%1", at + insert.size())) {
            narrow.replace(at, 2, insert);
        }
    }
    return narrow;
}

} // namespace tavrel
