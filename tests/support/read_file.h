#pragma once
// Whole-file reads for comparing what a run wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrel::test {

// The file's bytes; "" for a file that cannot be read. Through rdbuf, not
// istreambuf_iterator: GCC's -Wnull-dereference sees a null buffer pointer in
// the inlined iterator.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) {
        text << in.rdbuf();
    }
    return text.str();
}

} // namespace tavrel::test
