#pragma once
// Paths are UTF-8 texts, as every text of the program, on every system. A
// std::filesystem::path made from a narrow string reads it in the system code
// page on Windows: these two cross between them instead (on POSIX they copy
// the bytes).

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrel {

inline std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace tavrel
