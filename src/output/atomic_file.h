#pragma once
// Replacing a file so that it is never seen half-written: the bytes go to a
// temporary file of our own naming in the target's folder, are flushed to disk,
// and only then renamed over the target. A failure at any step removes the
// temporary and leaves an existing target byte for byte as it was.

#include <string>
#include <string_view>

namespace tavrel {

struct WriteOutcome {
    bool ok = false;
    std::string error;  // names the path and the system's reason when !ok
};

// The temporary's name in the target's folder: ".<name>.tavrel-tmp-" and six
// characters of [A-Za-z0-9] (<name> cut to 200 bytes for a very long name).
inline constexpr std::string_view kTemporaryMarker = ".tavrel-tmp-";

// Writes `bytes` to `path` atomically (POSIX rename). A new file gets the
// permissions any newly created file gets (0666 less the umask, or the folder's
// default ACL); an existing file keeps its mode. A target that exists but is not
// a regular file (a folder, a device) is refused rather than replaced.
// Stale temporaries of the same target, left by a run that was killed, are
// removed first.
WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes the temporaries of `targetName` (a plain file name) in `folder` that
// match our own naming exactly; other files are left alone. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder, std::string_view targetName);

} // namespace tavrel
