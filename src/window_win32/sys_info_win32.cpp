/*
 * Starts a program by its path and returns at once, so true means only that the process was
 * created.
 */
#include "window_win32/sys_info_win32.h"

#include "base/win32_text.h"

#include <windows.h>

namespace tavrel {

bool Win32ProgramLauncher::StartProgram(const std::string& path)
{
    const std::wstring program = WideFromUtf8(path);
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into this buffer,
    // so it can't be a constant.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    // Closing the handles doesn't end the program; kept open, they would leak.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace tavrel
