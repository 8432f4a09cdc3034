// The Win32 side of the file replacement (built on Windows only): the same
// steps and messages as the POSIX side, with MoveFileExW doing the rename and
// GetFinalPathNameByHandleW following a symbolic link to the file it names.
// Paths are UTF-8, as every text of the program; the file functions get them
// as UTF-16.
#include "output/atomic_file.h"

#include "base/win32_text.h"
#include "output/pending_temporary.h"
#include "output/staged_file.h"
#include "output/temporary_name.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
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
        // Opened alone, or not at all: a run writing it now holds it open, and
        // then it stays.
        const HANDLE stale =
            CreateFileW(WideFromUtf8(JoinPath(folder, *name)).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (stale != INVALID_HANDLE_VALUE) {
            CloseHandle(stale);
            ++removed;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

namespace detail {

std::string AbsolutePath(const std::string& path)
{
    if (path.empty()) {
        return path;
    }
    const std::wstring wide = WideFromUtf8(path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return path;
    }
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        return path;
    }
    full.resize(written);
    return Utf8FromWide(full).value_or(path);
}

FileKey KeyOf(const std::string& path)
{
    FileKey key;
    std::string target;
    DWORD ignored = 0;
    if (!FollowLinks(path, target, ignored)) {
        target = path;
    }
    const std::wstring wide = WideFromUtf8(target);
    const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(file, &info)) {
            key.exists = true;
            key.volume = info.dwVolumeSerialNumber;
            key.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        }
        CloseHandle(file);
    }
    // File names are compared as the system does: without regard to case.
    std::wstring where = WideFromUtf8(AbsolutePath(target));
    for (wchar_t& c : where) {
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    }
    key.where = Utf8FromWideLossy(where);
    return key;
}

WriteOutcome Stage(const std::string& path, const std::string& shown, std::string_view bytes,
                   const WriteProgress& progress, StagedFile& staged)
{
    staged.shown = shown;
    if (path.empty()) {
        return {false, "Cannot write the output file: no path was given"};
    }
    DWORD linkError = 0;
    if (!FollowLinks(path, staged.target, linkError)) {
        return {false, Failure(shown, "cannot follow its symbolic link", linkError)};
    }
    const PathParts parts = SplitPath(staged.target);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return {false, "Cannot write " + shown + ": the path names a folder, not a file"};
    }

    const std::wstring widePath = WideFromUtf8(staged.target);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return {false, "Cannot write " + shown + ": it exists and is not a regular file"};
    }
    // MoveFileExW would replace a read-only file's name but not its protection
    // on every file system; the user marked it, so it stays as it is.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {false, Failure(shown, "", ERROR_ACCESS_DENIED)};
    }

    RemoveStaleTemporaries(parts.folder, parts.name);

    const HANDLE file = CreateTemporary(parts.folder, parts.name, staged.temporary);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        staged.temporary.clear();
        return {false, Failure(shown, "cannot create a file in " + parts.folder, error)};
    }
    staged.handle = reinterpret_cast<std::intptr_t>(file);
    staged.pendingSlot = NotePendingTemporary(staged.temporary.c_str());

    for (std::string_view rest = bytes; !rest.empty();) {
        if (progress && !progress()) {
            return {false, Failure(shown, "the write was abandoned", ERROR_CANCELLED), true};
        }
        const std::string_view piece = rest.substr(0, kWritePieceSize);
        if (!WriteAll(file, piece)) {
            return {false, Failure(shown, "", GetLastError())};
        }
        rest.remove_prefix(piece.size());
    }
    if (!FlushFileBuffers(file)) {
        return {false, Failure(shown, "", GetLastError())};
    }
    return {true, {}};
}

WriteOutcome Place(StagedFile& staged)
{
    const std::wstring from = WideFromUtf8(staged.temporary);
    const std::wstring to = WideFromUtf8(staged.target);
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    BOOL moved = MoveFileExW(from.c_str(), to.c_str(), flags);
    if (!moved && GetLastError() == ERROR_SHARING_VIOLATION && staged.handle != -1) {
        // A system that will not rename a file open for writing: closed first.
        CloseHandle(reinterpret_cast<HANDLE>(staged.handle));
        staged.handle = -1;
        moved = MoveFileExW(from.c_str(), to.c_str(), flags);
    }
    if (!moved) {
        return {false, Failure(staged.shown, "", GetLastError())};
    }
    staged.placed = true;
    ClearPendingTemporary(staged.pendingSlot);
    staged.pendingSlot = -1;
    return {true, {}};
}

void Release(StagedFile& staged)
{
    if (!staged.placed && !staged.temporary.empty()) {
        DeleteFileW(WideFromUtf8(staged.temporary).c_str());
    }
    ClearPendingTemporary(staged.pendingSlot);
    staged.pendingSlot = -1;
    if (staged.handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(staged.handle));
        staged.handle = -1;
    }
}

} // namespace detail
} // namespace tavrel
