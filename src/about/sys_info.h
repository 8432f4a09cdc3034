#pragma once
// Starting the operating system's system-information tool from the About dialog.

#include "about/registry.h"
#include "base/user_messages.h"

#include <string>

namespace tavrel {

inline constexpr std::string_view kSysInfoUnavailable = "System Information Is Unavailable At This Time";

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program at path, its window shown normally with the focus;
    // false when it could not be started.
    virtual bool StartProgram(const std::string& path) = 0;
};

class FileProbe {
public:
    virtual ~FileProbe() = default;
    // True when path names an existing plain file: not a folder, not hidden,
    // not a system file.
    virtual bool IsPlainFile(const std::string& path) const = 0;
};

// The file system of this platform.
class SystemFileProbe final : public FileProbe {
public:
    bool IsPlainFile(const std::string& path) const override;
};

// Starts the tool that the registry names: the program of the MSINFO "PATH"
// value, else MSINFO32.EXE in the folder of the "MSINFO" location value. When
// neither is found, or the start fails, shows kSysInfoUnavailable once, titled
// with the product name. A "PATH" value that was read is final: its program
// failing to start does not send the search on to the folder.
void StartSysInfo(Registry& registry, ProgramLauncher& launcher, const FileProbe& files, UserMessages& messages);

} // namespace tavrel
