#pragma once
// The few registry calls the About dialog needs, behind an interface so that the
// lookup logic runs (and is tested) on every platform.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavrel {

// Predefined root key handles, with the values the Win32 registry gives them.
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;

// Access rights asked for when opening a key.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001u;

// Value types as the registry reports them.
inline constexpr std::uint32_t kRegSz = 1;       // string
inline constexpr std::uint32_t kRegExpandSz = 2; // string with unexpanded %VARIABLES%
inline constexpr std::uint32_t kRegDword = 4;    // 32-bit number, little-endian

// The size of the buffer a value is read into; longer values fail to read.
inline constexpr std::uint32_t kRegistryValueBufferSize = 1024;

class Registry {
public:
    using Key = std::uintptr_t;

    virtual ~Registry() = default;
    // Opens keyName under root with the given access rights; false when the key
    // is missing or the rights are refused.
    virtual bool OpenKey(std::uint32_t root, std::string_view keyName, std::uint32_t access, Key& key) = 0;
    // Reads the value valueName of an open key into data, which holds size bytes.
    // On success size is the value's data size and type its type; false when the
    // value is missing or does not fit.
    virtual bool QueryValue(Key key, std::string_view valueName, std::uint32_t& type, unsigned char* data,
                            std::uint32_t& size) = 0;
    virtual void CloseKey(Key key) = 0;
};

// The registry of this platform: the Win32 registry on Windows; elsewhere a
// stand-in that knows only where a system-information program is (see
// sysinfo_registry.h).
std::unique_ptr<Registry> MakeSystemRegistry();

// Reads the value subKeyRef of the key keyName under keyRoot. True when it was
// read: a string value gives its text in keyVal (one trailing NUL dropped); a
// number gives "&H" and its upper-case hexadecimal digits; any other type leaves
// keyVal as passed in. False otherwise (missing key or value, refused access,
// empty or oversized data), with keyVal set to the empty text.
//
// The key is opened for reading only: asking for more (write rights) fails for
// every user without administrator rights.
bool GetKeyValue(Registry& registry, std::uint32_t keyRoot, std::string_view keyName, std::string_view subKeyRef,
                 std::string& keyVal);

} // namespace tavrel
