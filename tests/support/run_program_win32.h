/*
 * Starts a child process with its standard output and error sent to two files in the working
 * folder, waits for it to end, then reads the files back and deletes them. Because files take the
 * output, a child that writes a lot cannot block on a full pipe while we wait. Environment changes
 * are made in this process, since the child inherits its block, and undone once the child has been
 * created.
 */
#pragma once
// Windows test support: running a program in a folder of its own with its
// output captured, its arguments in UTF-16.

#include "support/read_file.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::test {

struct ProgramResult {
    // Keeps this value when the program could not be started.
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (UTF-16) in `folder`, with `environment` set on top
// of ours ("NAME=value" entries; an empty value removes the variable).
inline ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& args,
                                const std::filesystem::path& folder,
                                const std::vector<std::pair<std::wstring, std::wstring>>& environment = {})
{
    ProgramResult result;
    // The handles must be inheritable, and CreateProcessW must be told to inherit, for the child
    // to write to them.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::filesystem::path outPath = folder / L".tavrel-stdout";
    const std::filesystem::path errPath = folder / L".tavrel-stderr";
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);

    // The quotes keep a path or argument with spaces in one piece: "my tool.exe" "a b".
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    for (const std::wstring& arg : args) {
        commandLine += L" \"" + arg + L"\"";
    }
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const auto& [name, value] : environment) {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 32768);
        // An unset variable is saved as an empty string, which the restoring loop turns back into
        // a removal.
        saved.emplace_back(name, length > 0 ? std::wstring(buffer, length) : std::wstring());
        SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line, hence data() of a non-const string.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                                        &startup, &process);
    for (const auto& [name, value] : saved) {
        SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    // These are only our copies; the child keeps its inherited ones.
    CloseHandle(out);
    CloseHandle(err);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // Read only after the wait, when the output is complete. This namespace's ReadFile hides the
    // Win32 function of that name.
    result.out = ReadFile(outPath.string());
    result.err = ReadFile(errPath.string());
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

} // namespace tavrel::test
