#include "output/atomic_file.h"

#include "output/pending_temporary.h"
#include "output/temporary_name.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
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

// Creates a new temporary with O_EXCL and mode 0666, so the kernel applies the
// umask (and any default ACL) exactly as for a file created in the normal way.
int CreateTemporary(const std::string& folder, std::string_view targetName, std::string& temporaryPath)
{
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = JoinPath(folder, RandomTemporaryName(targetName, generator));
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The file that a path finally names: through every symbolic link, each
// relative link read from its own folder. A link to nothing yet gives the path
// where the file is to be made. ELOOP after 40 links, as the system counts.
bool FollowLinks(const std::string& path, std::string& target, int& error)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        std::string link(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 256, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.empty() || link.front() != '/') {
            link = JoinPath(SplitPath(target).folder, link);
        }
        target = std::move(link);
    }
    error = ELOOP;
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
        struct stat info {};
        const std::string path = JoinPath(folder, name);
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes, const WriteProgress& progress)
{
    if (path.empty()) {
        return {false, "Cannot write the output file: no path was given"};
    }
    std::string target;
    int linkError = 0;
    if (!FollowLinks(path, target, linkError)) {
        return {false, Failure(path, "cannot follow its symbolic link", linkError)};
    }
    const PathParts parts = SplitPath(target);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return {false, "Cannot write " + path + ": the path names a folder, not a file"};
    }

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return {false, "Cannot write " + path + ": it exists and is not a regular file"};
    }

    RemoveStaleTemporaries(parts.folder, parts.name);

    std::string temporary;
    const int fd = CreateTemporary(parts.folder, parts.name, temporary);
    if (fd < 0) {
        return {false, Failure(path, "cannot create a file in " + parts.folder, errno)};
    }

    NotePendingTemporary(temporary.c_str());
    const auto fail = [&](std::string_view what, int error, bool open) {
        if (open) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        ClearPendingTemporary();
        return WriteOutcome{false, Failure(path, what, error)};
    };

    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return fail("cannot keep its permissions", errno, true);
    }
    for (std::string_view rest = bytes; !rest.empty();) {
        if (progress && !progress()) {
            WriteOutcome abandoned = fail("the write was abandoned", ECANCELED, true);
            abandoned.abandoned = true;
            return abandoned;
        }
        const std::string_view piece = rest.substr(0, kWritePieceSize);
        if (!WriteAll(fd, piece)) {
            return fail("", errno, true);
        }
        rest.remove_prefix(piece.size());
    }
    if (::fsync(fd) != 0) {
        return fail("", errno, true);
    }
    if (::close(fd) != 0) {
        return fail("", errno, false);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail("", errno, false);
    }
    ClearPendingTemporary();
    SyncFolder(parts.folder);
    return {true, {}};
}

} // namespace tavrel
