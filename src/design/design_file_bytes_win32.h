#pragma once
// Windows only: the bytes of a design file, mapped with CreateFileMappingW
// where the file allows it and read otherwise. The path is UTF-8; the file
// functions get it as UTF-16.

#include <string>
#include <string_view>

namespace tavrel {

class DesignFileBytes {
public:
    DesignFileBytes() = default;
    DesignFileBytes(const DesignFileBytes&) = delete;
    DesignFileBytes& operator=(const DesignFileBytes&) = delete;
    ~DesignFileBytes();

    std::string_view Text() const;

    // The whole file; a message naming the path and the system's reason otherwise.
    bool Read(const std::string& path, std::string& error);

private:
    const void* m_view = nullptr;
    std::size_t m_viewSize = 0;
    std::string m_text;
};

} // namespace tavrel
