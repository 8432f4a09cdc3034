/*
 * Answers registry lookups by searching a list of folders for known programs. A caller opens the
 * one known key, gets a fixed handle and queries its one value; each query searches the folders
 * afresh. Outside Windows, MakeSystemRegistry supplies this class, filled from the PATH variable.
 */
#include "about/sysinfo_registry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tavrel {

namespace {

constexpr Registry::Key kPathKeyHandle = 1;

bool IsExecutableFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
#ifdef _WIN32
    return true;
#else
    return ::access(path.c_str(), X_OK) == 0;
#endif
}

} // namespace

std::vector<std::string> DefaultSysInfoPrograms() { return {"hardinfo2", "hardinfo", "kinfocenter"}; }

SysInfoPathRegistry::SysInfoPathRegistry(std::string searchPath, std::vector<std::string> programs)
    : m_searchPath(std::move(searchPath)),
      m_programs(std::move(programs))
{
}

std::string SysInfoPathRegistry::FindProgram() const
{
    // Program order outranks folder order: with "/a:/b", hardinfo in /a and hardinfo2 in /b, the
    // result is /b/hardinfo2.
    for (const std::string& program : m_programs) {
        std::string_view rest = m_searchPath;
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            // An empty entry means the current folder, which is no place to pick a
            // program from for the user.
            if (!folder.empty()) {
                const std::filesystem::path candidate = std::filesystem::path(folder) / program;
                if (IsExecutableFile(candidate)) {
                    return candidate.string();
                }
            }
            // The last entry has no colon. Without this break, npos + 1 would wrap to 0, remove
            // nothing and repeat that entry forever.
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    return {};
}

bool SysInfoPathRegistry::OpenKey(std::uint32_t root, std::string_view keyName, std::uint32_t access, Key& key)
{
    // Any access bit beyond querying is refused, so a caller cannot open the key for writing.
    if (root != kHkeyLocalMachine || keyName != kSysInfoPathKey || (access & ~kKeyQueryValue) != 0) {
        return false;
    }
    key = kPathKeyHandle;
    return true;
}

bool SysInfoPathRegistry::QueryValue(Key key, std::string_view valueName, std::uint32_t& type, unsigned char* data,
                                     std::uint32_t& size)
{
    if (key != kPathKeyHandle || valueName != kSysInfoPathValue) {
        return false;
    }
    const std::string program = FindProgram();
    // On entry size is the buffer's capacity: the 17 characters of "/usr/bin/hardinfo" need 18
    // bytes. A refusal leaves all outputs untouched.
    if (program.empty() || program.size() + 1 > size) {
        return false;
    }
    // Stored as the registry stores strings: with their terminating NUL.
    std::memcpy(data, program.c_str(), program.size() + 1);
    size = static_cast<std::uint32_t>(program.size() + 1);
    type = kRegSz;
    return true;
}

// The handle is a constant, so there is nothing to release.
void SysInfoPathRegistry::CloseKey(Key) {}

#ifndef _WIN32
std::unique_ptr<Registry> MakeSystemRegistry()
{
    const char* path = std::getenv("PATH");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    return std::make_unique<SysInfoPathRegistry>(path != nullptr ? path : "", DefaultSysInfoPrograms());
}
#endif

} // namespace tavrel
