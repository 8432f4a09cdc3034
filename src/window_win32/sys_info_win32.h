#pragma once
// Windows only: starting a program for the About dialog's System Info.

#include "about/sys_info.h"

namespace tavrel {

// Starts the program at a path (UTF-8), its window shown
// normally with the focus (show mode 1).
class Win32ProgramLauncher final : public ProgramLauncher {
public:
    bool StartProgram(const std::string& path) override;
};

} // namespace tavrel
