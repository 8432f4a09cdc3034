#include "output/atomic_file.h"

#include "output/pending_temporary.h"
#include "output/staged_file.h"
#include "output/temporary_name.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

PathParts SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path != "/") {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

std::string Failure(const std::string& path, std::string_view what, int error)
{
    std::string message = "Cannot write " + path + ": ";
    if (!what.empty()) {
        message += std::string(what) + ": ";
    }
    return message + std::strerror(error);
}

// Between pieces of this size the progress is asked: small enough that the
// window answers within a few milliseconds, large enough to cost nothing.

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Creates a new temporary with O_EXCL and mode 0666, so the kernel applies the
// umask (and any default ACL) exactly as for a file created in the normal way.
// It is locked for as long as it is open: another run's clean-up removes only
// a temporary that no process holds. One taken by a clean-up between its
// creation and the lock is given up for a new name.
int CreateTemporary(const std::string& folder, std::string_view targetName, std::string& temporaryPath)
{
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = JoinPath(folder, RandomTemporaryName(targetName, generator));
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        struct stat mine {};
        struct stat there {};
        if (::flock(fd, LOCK_EX) != 0 ||
            (::fstat(fd, &mine) == 0 && ::lstat(temporaryPath.c_str(), &there) == 0 && SameInode(mine, there))) {
            return fd; // a folder without locks: written unlocked, as before
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// A symbolic link in a sticky folder that others may write (/tmp) is followed
// only when it belongs to the user or to the folder's owner: the rule the
// system applies to the links it follows itself, which reading the link here
// would otherwise bypass for links planted by another user.
bool LinkMayBeFollowed(const std::string& link, const struct stat& linkInfo)
{
    struct stat folder {};
    if (::stat(SplitPath(link).folder.c_str(), &folder) != 0) {
        return true;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

// The file that a path finally names: through every symbolic link, each
// relative link read from its own folder. A link to nothing yet gives the path
// where the file is to be made. ELOOP after 40 links, as the system counts.
// On failure error says why (after "Cannot write PATH: ").
bool FollowLinks(const std::string& path, std::string& target, std::string& error)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        if (!LinkMayBeFollowed(target, info)) {
            error = "the symbolic link " + target + " in a folder shared with other users belongs to another user";
            return false;
        }
        std::string link(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 256, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) {
            error = std::string("cannot follow its symbolic link: ") + std::strerror(errno);
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.empty() || link.front() != '/') {
            link = JoinPath(SplitPath(target).folder, link);
        }
        target = std::move(link);
    }
    error = std::string("cannot follow its symbolic link: ") + std::strerror(ELOOP);
    return false;
}

void SyncFolder(const std::string& folder)
{
    // Makes the rename itself durable; a folder that cannot be opened or synced
    // (some file systems refuse) leaves the file written all the same.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int RemoveStaleTemporaries(const std::string& folder, std::string_view targetName)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    const std::string prefix = TemporaryPrefix(targetName);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!IsTemporaryName(name, prefix)) {
            continue;
        }
        // Only one that no process holds locked: a run writing it now keeps it.
        const std::string path = JoinPath(folder, name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        struct stat there {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &there) == 0 && SameInode(info, there) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

namespace detail {

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return path;
    }
    char* folder = ::getcwd(nullptr, 0);
    if (folder == nullptr) {
        return path;
    }
    std::string absolute = JoinPath(folder, path);
    std::free(folder);
    return absolute;
}

FileKey KeyOf(const std::string& path)
{
    FileKey key;
    std::string target;
    std::string ignored;
    if (!FollowLinks(path, target, ignored)) {
        target = path;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        key.exists = true;
        key.volume = static_cast<std::uint64_t>(info.st_dev);
        key.index = static_cast<std::uint64_t>(info.st_ino);
    }
    const PathParts parts = SplitPath(AbsolutePath(target));
    char* folder = ::realpath(parts.folder.c_str(), nullptr);
    key.where = JoinPath(folder != nullptr ? folder : parts.folder, parts.name);
    std::free(folder);
    return key;
}

WriteOutcome Stage(const std::string& path, const std::string& shown, std::string_view bytes,
                   const WriteProgress& progress, StagedFile& staged)
{
    staged.shown = shown;
    if (path.empty()) {
        return {false, "Cannot write the output file: no path was given"};
    }
    std::string linkError;
    if (!FollowLinks(path, staged.target, linkError)) {
        return {false, "Cannot write " + shown + ": " + linkError};
    }
    const PathParts parts = SplitPath(staged.target);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return {false, "Cannot write " + shown + ": the path names a folder, not a file"};
    }

    struct stat existing {};
    const bool exists = ::stat(staged.target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return {false, "Cannot write " + shown + ": it exists and is not a regular file"};
    }

    RemoveStaleTemporaries(parts.folder, parts.name);

    const int fd = CreateTemporary(parts.folder, parts.name, staged.temporary);
    if (fd < 0) {
        const int error = errno;
        staged.temporary.clear();
        return {false, Failure(shown, "cannot create a file in " + parts.folder, error)};
    }
    staged.handle = fd;
    staged.pendingSlot = NotePendingTemporary(staged.temporary.c_str());

    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return {false, Failure(shown, "cannot keep its permissions", errno)};
    }
    for (std::string_view rest = bytes; !rest.empty();) {
        if (progress && !progress()) {
            return {false, Failure(shown, "the write was abandoned", ECANCELED), true};
        }
        const std::string_view piece = rest.substr(0, kWritePieceSize);
        if (!WriteAll(fd, piece)) {
            return {false, Failure(shown, "", errno)};
        }
        rest.remove_prefix(piece.size());
    }
    if (::fsync(fd) != 0) {
        return {false, Failure(shown, "", errno)};
    }
    return {true, {}};
}

WriteOutcome Place(StagedFile& staged)
{
    if (::rename(staged.temporary.c_str(), staged.target.c_str()) != 0) {
        return {false, Failure(staged.shown, "", errno)};
    }
    staged.placed = true;
    ClearPendingTemporary(staged.pendingSlot);
    staged.pendingSlot = -1;
    SyncFolder(SplitPath(staged.target).folder);
    return {true, {}};
}

void Release(StagedFile& staged)
{
    if (!staged.placed && !staged.temporary.empty()) {
        ::unlink(staged.temporary.c_str());
    }
    ClearPendingTemporary(staged.pendingSlot);
    staged.pendingSlot = -1;
    if (staged.handle >= 0) {
        ::close(static_cast<int>(staged.handle));
        staged.handle = -1;
    }
}

} // namespace detail
} // namespace tavrel
