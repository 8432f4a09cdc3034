// The Win32 registry behind the About dialog's lookups (built on Windows only).
// Keys are opened and read through the wide API; string data comes back as
// UTF-8, the program's texts, its size in those bytes, so that
// GetKeyValue applies one set of byte rules on every platform.
#include "about/registry.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <string>

namespace tavrel {

namespace {

std::wstring WideName(std::string_view name)
{
    std::wstring wide;
    wide.reserve(name.size());
    for (const char c : name) {
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c)); // key and value names are ASCII
    }
    return wide;
}

class WinRegistry final : public Registry {
public:
    bool OpenKey(std::uint32_t root, std::string_view keyName, std::uint32_t access, Key& key) override
    {
        HKEY opened = nullptr;
        // Predefined keys are sign-extended 32-bit values.
        const HKEY rootKey =
            reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(root))));
        if (RegOpenKeyExW(rootKey, WideName(keyName).c_str(), 0, static_cast<REGSAM>(access), &opened) !=
            ERROR_SUCCESS) {
            return false;
        }
        key = reinterpret_cast<Key>(opened);
        return true;
    }

    bool QueryValue(Key key, std::string_view valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override
    {
        // The query gets a buffer of the caller's size (1024 bytes), all NUL.
        std::array<unsigned char, kRegistryValueBufferSize> raw{};
        DWORD valueType = 0;
        DWORD rawSize = static_cast<DWORD>(std::min<std::size_t>(size, raw.size()));
        if (RegQueryValueExW(reinterpret_cast<HKEY>(key), WideName(valueName).c_str(), nullptr, &valueType, raw.data(),
                             &rawSize) != ERROR_SUCCESS) {
            return false;
        }
        type = valueType;
        if (valueType != REG_SZ && valueType != REG_EXPAND_SZ && valueType != REG_MULTI_SZ) {
            std::memcpy(data, raw.data(), rawSize);
            size = rawSize;
            return true;
        }
        // UTF-16 units as UTF-8 bytes; a trailing NUL stays one
        // trailing NUL, a string stored without one gets none.
        const int units = static_cast<int>(rawSize / sizeof(wchar_t));
        std::wstring wide(static_cast<std::size_t>(units), L'\0');
        std::memcpy(wide.data(), raw.data(), static_cast<std::size_t>(units) * sizeof(wchar_t));
        if (units == 0) {
            size = 0;
            return true;
        }
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
        if (length <= 0 || static_cast<std::uint32_t>(length) > size) {
            return false;
        }
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, reinterpret_cast<char*>(data), length, nullptr, nullptr);
        size = static_cast<std::uint32_t>(length);
        return true;
    }

    void CloseKey(Key key) override { RegCloseKey(reinterpret_cast<HKEY>(key)); }
};

} // namespace

std::unique_ptr<Registry> MakeSystemRegistry() { return std::make_unique<WinRegistry>(); }

} // namespace tavrel
