#pragma once
// Where no Win32 registry exists, the About dialog still finds a system-information
// program: this stand-in answers the one value that names it, with the first such
// program found on the search path, and knows no other key or value.

#include "about/registry.h"

#include <string>
#include <vector>

namespace tavrel {

// The key and value names the About dialog looks the tool up under.
inline constexpr std::string_view kSysInfoPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr std::string_view kSysInfoPathValue = "PATH";
inline constexpr std::string_view kSysInfoFolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
inline constexpr std::string_view kSysInfoFolderValue = "MSINFO";

// The programs looked for, most specific first.
std::vector<std::string> DefaultSysInfoPrograms();

class SysInfoPathRegistry final : public Registry {
public:
    // searchPath is a PATH-style list of folders separated by ':'.
    SysInfoPathRegistry(std::string searchPath, std::vector<std::string> programs);

    bool OpenKey(std::uint32_t root, std::string_view keyName, std::uint32_t access, Key& key) override;
    bool QueryValue(Key key, std::string_view valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override;
    void CloseKey(Key key) override;

    // The full path of the first program found, or empty when none is.
    std::string FindProgram() const;

private:
    std::string m_searchPath;
    std::vector<std::string> m_programs;
};

} // namespace tavrel
