#pragma once
// The platform floor under OutputSet and WriteFileAtomically (POSIX:
// atomic_file.cpp, Win32: atomic_file_win32.cpp): one output written to a
// temporary beside the file its path finally names, and put in place later.

#include "output/atomic_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::detail {

struct StagedFile {
    std::string shown;     // the path as the user gave it, for messages
    std::string target;    // the file the path finally names, through symbolic links
    std::string temporary; // written and flushed, in the target's folder
    int pendingSlot = -1;  // its note for the way out (output/pending_temporary.h)
    // Open until Release: while it is, no other run's clean-up takes the
    // temporary (POSIX: a lock on it; Win32: it cannot be opened alone).
    std::intptr_t handle = -1;
    bool placed = false;
};

// Where a path leads, to tell two paths that name one file.
struct FileKey {
    bool exists = false;
    std::uint64_t volume = 0; // the device (Win32: the volume's serial number)
    std::uint64_t index = 0;  // the inode (Win32: the file index)
    std::string where;        // the absolute path through every link, compared when nothing exists there
};
FileKey KeyOf(const std::string& path);
// Whether a and b are one file (both exist), or would be (neither exists).
bool SameFile(const FileKey& a, const FileKey& b);

// path made absolute against the current folder, so that it keeps its meaning
// should the folder change before the write.
std::string AbsolutePath(const std::string& path);

// Follows path's links, checks what is there, removes stale temporaries of the
// target, and writes bytes to a new temporary (progress asked between pieces).
// On failure nothing is left and the outcome names shown.
WriteOutcome Stage(const std::string& path, const std::string& shown, std::string_view bytes,
                   const WriteProgress& progress, StagedFile& staged);
// Renames the staged temporary over its target.
WriteOutcome Place(StagedFile& staged);
// Closes the temporary; one not placed is removed. Always called, once.
void Release(StagedFile& staged);

} // namespace tavrel::detail
