// The Win32 side of the file replacement (built on Windows only): the same
// steps and messages as the POSIX side, with MoveFileExW doing the rename and
// GetFinalPathNameByHandleW following a symbolic link to the file it names.
// Paths are UTF-8, as every text of the program; the file functions get them
// as UTF-16.
#include "output/atomic_file.h"

#include "base/win32_text.h"
#include "output/pending_temporary.h"
#include "output/temporary_name.h"

#include <windows.h>

#include <algorithm>
#include <random>

namespace tavrel {
namespace {

using detail::IsTemporaryName;
using detail::kWritePieceSize;
using detail::RandomTemporaryName;
using detail::TemporaryPrefix;

struct PathParts {
    std::string folder; // "." for a bare name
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

std::string Failure(const std::string& path, std::string_view what, DWORD error)
{
    std::string message = "Cannot write " + path + ": ";
    if (!what.empty()) {
        message += std::string(what) + ": ";
    }
    return message + SystemErrorText(error);
}

// Between pieces of this size the progress is asked, as on POSIX.

bool WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kWritePieceSize));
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = JoinPath(folder, RandomTemporaryName(targetName, generator));
        // Shared for deletion only: a way out in the middle of the write
        // (RemovePendingTemporary) can then delete it while it is still open.
        const HANDLE file = CreateFileW(WideFromUtf8(temporaryPath).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// The file that a path finally names. A path that is no symbolic link (or
// names nothing yet) is its own target; a link is opened through, and the
// system says where it ended. A link whose target cannot be opened (a link to
// nothing yet, say) is refused rather than replaced by a plain file: the user
// put it there to send the file elsewhere.
bool FollowLinks(const std::string& path, std::string& target, DWORD& error)
{
    target = path;
    const std::wstring wide = WideFromUtf8(path);
    // The directory entry itself, not what it leads to: a link to nothing
    // (that GetFileAttributesW cannot follow) still shows as a link here.
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(wide.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return true; // nothing there yet
    }
    FindClose(search);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    const HANDLE opened = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(opened, resolved.data(), static_cast<DWORD>(resolved.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= resolved.size()) {
        resolved.resize(length + 1);
        length = GetFinalPathNameByHandleW(opened, resolved.data(), static_cast<DWORD>(resolved.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    error = GetLastError();
    CloseHandle(opened);
    if (length == 0 || length >= resolved.size()) {
        return false;
    }
    resolved.resize(length);
    // "\\?\C:\..." as the system gives it; "\\?\UNC\server\share" for a share.
    if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        resolved = L"\\\\" + resolved.substr(8);
    } else if (resolved.rfind(L"\\\\?\\", 0) == 0) {
        resolved = resolved.substr(4);
    }
    // A system that opens the link but names the link itself, or another
    // path to it (Wine does), has not followed it: refuse rather than cut it.
    const DWORD resolvedAttributes = GetFileAttributesW(resolved.c_str());
    if (resolvedAttributes == INVALID_FILE_ATTRIBUTES || (resolvedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = ERROR_NOT_SUPPORTED;
        return false;
    }
    const auto text = Utf8FromWide(resolved);
    if (!text) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    target = *text;
    return true;
}

} // namespace

int RemoveStaleTemporaries(const std::string& folder, std::string_view targetName)
{
    const std::string prefix = TemporaryPrefix(targetName);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(WideFromUtf8(JoinPath(folder, prefix) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int removed = 0;
    do {
        const auto name = Utf8FromWide(found.cFileName);
        if (!name || !IsTemporaryName(*name, prefix)) {
            continue;
        }
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            continue;
        }
        if (DeleteFileW(WideFromUtf8(JoinPath(folder, *name)).c_str())) {
            ++removed;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes, const WriteProgress& progress)
{
    if (path.empty()) {
        return {false, "Cannot write the output file: no path was given"};
    }
    std::string target;
    DWORD linkError = 0;
    if (!FollowLinks(path, target, linkError)) {
        return {false, Failure(path, "cannot follow its symbolic link", linkError)};
    }
    const PathParts parts = SplitPath(target);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return {false, "Cannot write " + path + ": the path names a folder, not a file"};
    }

    const std::wstring widePath = WideFromUtf8(target);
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
    NotePendingTemporary(temporary.c_str());
    const std::wstring wideTemporary = WideFromUtf8(temporary);
    const auto fail = [&](std::string_view what, DWORD error, bool open) {
        if (open) {
            CloseHandle(file);
        }
        DeleteFileW(wideTemporary.c_str());
        ClearPendingTemporary();
        return WriteOutcome{false, Failure(path, what, error)};
    };

    for (std::string_view rest = bytes; !rest.empty();) {
        if (progress && !progress()) {
            WriteOutcome abandoned = fail("the write was abandoned", ERROR_CANCELLED, true);
            abandoned.abandoned = true;
            return abandoned;
        }
        const std::string_view piece = rest.substr(0, kWritePieceSize);
        if (!WriteAll(file, piece)) {
            return fail("", GetLastError(), true);
        }
        rest.remove_prefix(piece.size());
    }
    if (!FlushFileBuffers(file)) {
        return fail("", GetLastError(), true);
    }
    if (!CloseHandle(file)) {
        return fail("", GetLastError(), false);
    }
    if (!MoveFileExW(wideTemporary.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail("", GetLastError(), false);
    }
    ClearPendingTemporary();
    return {true, {}};
}

} // namespace tavrel
