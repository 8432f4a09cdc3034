#pragma once
// Replacing a file so that it is never seen half-written: the bytes go to a
// temporary file of our own naming in the target's folder, are flushed to disk,
// and only then renamed over the target. A failure at any step removes the
// temporary and leaves an existing target byte for byte as it was.

#include <functional>
#include <string>
#include <string_view>

namespace tavrel {

struct WriteOutcome {
    bool ok = false;
    std::string error;      // names the path and the system's reason when !ok
    bool abandoned = false; // the progress answered false: nothing was replaced
};

// Asked between pieces of a long write (and of building what is written), so
// that the program can handle its events meanwhile; false abandons the write.
using WriteProgress = std::function<bool()>;

// The temporary's name in the target's folder: ".<name>.tavrel-tmp-" and six
// characters of [A-Za-z0-9] (<name> cut to 200 bytes for a very long name).
inline constexpr std::string_view kTemporaryMarker = ".tavrel-tmp-";

// Writes `bytes` to `path` atomically (POSIX rename). A new file gets the
// permissions any newly created file gets (0666 less the umask, or the folder's
// default ACL); an existing file keeps its mode. A target that exists but is not
// a regular file (a folder, a device) is refused rather than replaced.
// Stale temporaries of the same target, left by a run that was killed, are
// removed first. A path that is a symbolic link is written through: the link's
// final target is replaced, in the target's folder, and the link stays. While
// the temporary exists it is noted for removal on the way out
// (output/pending_temporary.h). progress, when given, is asked between pieces.
WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes, const WriteProgress& progress = {});

// Removes the temporaries of `targetName` (a plain file name) in `folder` that
// match our own naming exactly; other files are left alone. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder, std::string_view targetName);

} // namespace tavrel
