// The Win32 side of the file replacement (built on Windows only): the same
// steps and messages as the POSIX side, with MoveFileExW doing the rename.
// Paths are 8-bit texts in the system code page; the file functions get them
// as UTF-16.
#include "output/atomic_file.h"

#include "base/win32_text.h"

#include <windows.h>

#include <algorithm>
#include <random>

namespace tavrel {
namespace {

constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameInPrefix = 200;

struct PathParts {
    std::string folder;  // "." for a bare name
    std::string name;
};

// Both '\' and '/' separate folders; "C:name" is a name in the drive's current folder.
PathParts SplitPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':') {
            return {path.substr(0, 2), path.substr(2)};
        }
        return {".", path};
    }
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') {
        path.push_back('\\');
    }
    path.append(name);
    return path;
}

std::string TemporaryPrefix(std::string_view targetName)
{
    std::string prefix(1, '.');
    prefix.append(targetName.substr(0, kNameInPrefix));
    prefix.append(kTemporaryMarker);
    return prefix;
}

std::string Failure(const std::string& path, std::string_view what, DWORD error)
{
    std::string message = "Cannot write " + path + ": ";
    if (!what.empty()) {
        message += std::string(what) + ": ";
    }
    return message + SystemErrorText(error);
}

bool WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 24));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

HANDLE CreateTemporary(const std::string& folder, std::string_view targetName, std::string& temporaryPath)
{
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kSuffixAlphabet.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryPrefix(targetName);
        for (std::size_t i = 0; i < kSuffixLength; ++i) {
            name.push_back(kSuffixAlphabet[pick(generator)]);
        }
        temporaryPath = JoinPath(folder, name);
        const HANDLE file = CreateFileW(WideFromCodePage(temporaryPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

} // namespace

int RemoveStaleTemporaries(const std::string& folder, std::string_view targetName)
{
    const std::string prefix = TemporaryPrefix(targetName);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(WideFromCodePage(JoinPath(folder, prefix) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int removed = 0;
    do {
        const auto name = CodePageFromWide(found.cFileName);
        if (!name || name->size() != prefix.size() + kSuffixLength || name->substr(0, prefix.size()) != prefix ||
            name->substr(prefix.size()).find_first_not_of(kSuffixAlphabet) != std::string::npos) {
            continue;
        }
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            continue;
        }
        if (DeleteFileW(WideFromCodePage(JoinPath(folder, *name)).c_str())) {
            ++removed;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    if (path.empty()) {
        return {false, "Cannot write the output file: no path was given"};
    }
    const PathParts parts = SplitPath(path);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return {false, "Cannot write " + path + ": the path names a folder, not a file"};
    }

    const std::wstring widePath = WideFromCodePage(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return {false, "Cannot write " + path + ": it exists and is not a regular file"};
    }
    // MoveFileExW would replace a read-only file's name but not its protection
    // on every file system; the user marked it, so it stays as it is.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {false, Failure(path, "", ERROR_ACCESS_DENIED)};
    }

    RemoveStaleTemporaries(parts.folder, parts.name);

    std::string temporary;
    const HANDLE file = CreateTemporary(parts.folder, parts.name, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return {false, Failure(path, "cannot create a file in " + parts.folder, GetLastError())};
    }
    const std::wstring wideTemporary = WideFromCodePage(temporary);
    const auto fail = [&](DWORD error, bool open) {
        if (open) {
            CloseHandle(file);
        }
        DeleteFileW(wideTemporary.c_str());
        return WriteOutcome{false, Failure(path, "", error)};
    };

    if (!WriteAll(file, bytes) || !FlushFileBuffers(file)) {
        return fail(GetLastError(), true);
    }
    if (!CloseHandle(file)) {
        return fail(GetLastError(), false);
    }
    if (!MoveFileExW(wideTemporary.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(GetLastError(), false);
    }
    return {true, {}};
}

} // namespace tavrel
