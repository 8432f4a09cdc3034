#include "design/served_path.h"

#include "base/utf8_path.h"

#include <filesystem>
#include <system_error>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

std::string FileName(const std::string& path)
{
#ifdef _WIN32
    // Both separators, and the drive of "C:board.json".
    const std::size_t slash = path.find_last_of("\\/:");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ServedPath ChooseServedPath(const std::string& given, const std::string& workingFolder, const std::string& designFolder,
                            std::size_t limit)
{
    if (given.size() <= limit) {
        return {given, {}, {}};
    }
    const std::string name = FileName(given);
    if (name.size() > limit) {
        return {{},
                {},
                given + ": the file name is " + std::to_string(name.size()) +
                    " bytes long; a design's name may have at most " + std::to_string(limit) +
                    " bytes (a non-ASCII letter takes two or more). Rename the file to a shorter name."};
    }
    const std::string relative =
        Utf8FromPath((PathFromUtf8(designFolder) / PathFromUtf8(name)).lexically_relative(PathFromUtf8(workingFolder)));
    if (!relative.empty() && relative.size() <= limit) {
        return {relative, {}, {}};
    }
    return {name, designFolder, {}};
}

ServedPath ServeDesignPath(const std::string& given, std::size_t limit)
{
    if (given.size() <= limit) {
        return {given, {}, {}};
    }
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    // The folder without links, so that the relative path's ".." lead where the
    // working directory (always without links) really is; a folder that does not
    // exist is taken as written, and the read then says the file is missing.
    const fs::path absolute = fs::absolute(PathFromUtf8(given), ec);
    fs::path folder = fs::canonical(absolute.parent_path(), ec);
    if (ec) {
        folder = absolute.parent_path().lexically_normal();
    }
    ServedPath served = ChooseServedPath(given, Utf8FromPath(working), Utf8FromPath(folder), limit);
    if (served.error.empty() && !served.folder.empty()) {
        fs::current_path(PathFromUtf8(served.folder), ec);
        if (ec) {
            served.error = given + ": cannot make " + served.folder +
                           " the working directory to serve the design by its name: " + ec.message();
        }
    }
    return served;
}

} // namespace tavrel
