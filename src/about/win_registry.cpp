// The Win32 registry behind the About dialog's lookups (built on Windows only).
#include "about/registry.h"

#include <windows.h>

#include <string>

namespace tavrel {

namespace {

class WinRegistry final : public Registry {
public:
    bool OpenKey(std::uint32_t root, std::string_view keyName, std::uint32_t access, Key& key) override
    {
        HKEY opened = nullptr;
        const std::string name(keyName);
        const HKEY rootKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root)));
        if (RegOpenKeyExA(rootKey, name.c_str(), 0, static_cast<REGSAM>(access), &opened) != ERROR_SUCCESS) {
            return false;
        }
        key = reinterpret_cast<Key>(opened);
        return true;
    }

    bool QueryValue(Key key, std::string_view valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override
    {
        const std::string name(valueName);
        DWORD valueType = 0;
        DWORD dataSize = size;
        if (RegQueryValueExA(reinterpret_cast<HKEY>(key), name.c_str(), nullptr, &valueType, data, &dataSize) !=
            ERROR_SUCCESS) {
            return false;
        }
        type = valueType;
        size = dataSize;
        return true;
    }

    void CloseKey(Key key) override { RegCloseKey(reinterpret_cast<HKEY>(key)); }
};

} // namespace

std::unique_ptr<Registry> MakeSystemRegistry()
{
    return std::make_unique<WinRegistry>();
}

} // namespace tavrel
