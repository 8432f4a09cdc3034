#pragma once
// Which path the library serves for a design file. The design information holds
// the path in 100 bytes, and under a home folder a path is often longer (a
// non-ASCII letter takes two bytes or more). Any path that names the same file
// will do, so the library serves the path as given when it fits, else the path
// relative to the working directory, else the bare file name after making the
// design's folder the working directory. The insertion file, named from the
// served path, then still lands next to the design.

#include <cstddef>
#include <string>

namespace tavrel {

struct ServedPath {
    std::string path;   // what the design information carries
    std::string folder; // non-empty: make this the working directory first
    // Non-empty: the design cannot be served. With folder empty no path fits (the
    // name alone is too long); else the working directory could not be changed.
    std::string error;
};

// The choice alone. workingFolder and designFolder are absolute paths without
// symbolic links, so that a ".." in the relative path climbs where it seems to.
ServedPath ChooseServedPath(const std::string& given, const std::string& workingFolder, const std::string& designFolder,
                            std::size_t limit);

// The same for the process: reads the working directory and the design's folder
// from the file system and changes the working directory when the choice asks
// for it. A failed change is reported in error.
ServedPath ServeDesignPath(const std::string& given, std::size_t limit);

} // namespace tavrel
