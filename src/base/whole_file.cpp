/*
 * Reads a file's bytes unchanged into a string, or gives the system's reason for failing.
 */
#include "base/whole_file.h"

#include "base/utf8_path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrel {

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& why)
{
    why.clear();
    std::error_code ignored;
    if (std::filesystem::is_directory(PathFromUtf8(path), ignored)) {
        why = std::strerror(EISDIR);
        return std::nullopt;
    }
    // Cleared so that a code left by an earlier call is not reported as this one's.
    errno = 0;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::ostringstream bytes;
    if (in) {
        // An empty file sets failbit on bytes, not on in, and so comes back as an empty string.
        bytes << in.rdbuf();
    }
    if (!in || in.bad()) {
        const int code = errno;
        if (code != 0) {
            why = std::strerror(code);
        }
        return std::nullopt;
    }
    return std::move(bytes).str();
}

} // namespace tavrel
