// Windows: the program's version texts, read from its own version resource.
#include "version/version_info.h"

#include <windows.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// The resource's texts as the records' 8-bit texts; a deque keeps every
// string's address while more are added.
std::deque<std::string>& Storage()
{
    // Nothing is removed from here, so the views that Keep returns stay valid until static
    // destruction at exit.
    static std::deque<std::string> texts;
    return texts;
}

// Converts to the system's ANSI code page in two calls, the first of which only measures. An empty
// text or a failed conversion measures 0 and gives an empty view.
std::string_view Keep(std::wstring_view text)
{
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    }
    return Storage().emplace_back(std::move(narrow));
}

} // namespace

// False when no version block can be read, with info untouched. Past that point a missing piece
// leaves its field as it was, so callers pass info already holding defaults.
bool ReadVersionResource(const wchar_t* modulePath, VersionInfo& info)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(modulePath, &ignored);
    if (size == 0) {
        return false;
    }
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(modulePath, 0, size, block.data())) {
        return false;
    }
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        // Each DWORD packs two numbers: 0x00020005 gives major 2 and minor 5.
        info.major = static_cast<int>(HIWORD(fixed->dwFileVersionMS));
        info.minor = static_cast<int>(LOWORD(fixed->dwFileVersionMS));
        info.revision = static_cast<int>(HIWORD(fixed->dwFileVersionLS));
    }
    // The first translation that the resource lists names its string table.
    WORD language = 0x0409;
    // Both values stay in force when no translation is listed; the query below then names the
    // table 040904e4, as 1252 is 04e4 in hexadecimal.
    WORD codePage = 1252;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        language = static_cast<const WORD*>(value)[0];
        codePage = static_cast<const WORD*>(value)[1];
    }
    const auto text = [&](const wchar_t* name, std::string_view& field) {
        wchar_t query[128];
        std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name);
        void* found = nullptr;
        UINT count = 0;
        if (VerQueryValueW(block.data(), query, &found, &count) && count > 0) {
            std::wstring_view textValue(static_cast<const wchar_t*>(found), count);
            // The count includes the terminating null, so the text is cut at the first one; with
            // none found, the whole text is kept.
            textValue = textValue.substr(0, textValue.find(L'\0'));
            field = Keep(textValue);
        }
    };
    text(L"ProductName", info.productName);
    text(L"FileDescription", info.fileDescription);
    text(L"LegalCopyright", info.legalCopyright);
    text(L"CompanyName", info.companyName);
    text(L"Comments", info.comments);
    return true;
}

const VersionInfo& ProgramVersionInfo()
{
    // Run once, on the first call; later calls return the same object.
    static const VersionInfo info = [] {
        VersionInfo read = kBuiltInVersionInfo;
        std::vector<wchar_t> path(MAX_PATH);
        for (;;) {
            const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (got == 0) {
                return read;
            }
            // A path that does not fit returns the full buffer size, so the buffer doubles (260,
            // 520, ...) until there is room to spare.
            if (got < path.size()) {
                break;
            }
            path.resize(path.size() * 2);
        }
        // The result can be ignored: on failure the built-in texts remain.
        ReadVersionResource(path.data(), read);
        return read;
    }();
    return info;
}

} // namespace tavrel
