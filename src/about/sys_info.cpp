#include "about/sys_info.h"

#include "about/sysinfo_registry.h"
#include "base/utf8_path.h"
#include "version/version_info.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "base/win32_text.h"

#include <windows.h>
#endif

namespace tavrel {

bool SystemFileProbe::IsPlainFile(const std::string& path) const
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), error)) {
        return false;
    }
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
#else
    const std::string name = std::filesystem::path(path).filename().string();
    return !name.empty() && name.front() != '.';
#endif
}

void StartSysInfo(Registry& registry, ProgramLauncher& launcher, const FileProbe& files, UserMessages& messages)
{
    bool started = false;
    std::string program;
    if (GetKeyValue(registry, kHkeyLocalMachine, kSysInfoPathKey, kSysInfoPathValue, program)) {
        // An empty value still counts as read, so nothing is launched and the folder is not tried.
        started = !program.empty() && launcher.StartProgram(program);
    } else {
        std::string folder;
        if (GetKeyValue(registry, kHkeyLocalMachine, kSysInfoFolderKey, kSysInfoFolderValue, folder)) {
            const std::string candidate = folder + "\\MSINFO32.EXE";
            started = files.IsPlainFile(candidate) && launcher.StartProgram(candidate);
        }
    }
    if (!started) {
        messages.ShowMessage(kVersionInfo.productName, kSysInfoUnavailable, {});
    }
}

} // namespace tavrel
