#pragma once
// The bytes of a design file. A regular file is mapped where the system allows
// it (copying a large board into fresh memory costs several times what reading
// its bytes does); a FIFO or pipe is read, up to kMaxStreamedDesignBytes;
// anything else (a device such as /dev/zero, a socket) is refused, as it could
// be read without end. The path is UTF-8; on Windows the file functions get it
// as UTF-16.
//
// A mapped file cut short while it is read would end the program (SIGBUS on
// POSIX): its pages past the new end read as zeros instead, and Changed() says
// so, as it does when the file's size or time of last change moved meanwhile.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

// What a FIFO or pipe may give at most: far more than any board, and a stop
// for one that never ends.
inline constexpr std::size_t kMaxStreamedDesignBytes = std::size_t{256} << 20;

// The message of a design that changed while it was read.
inline constexpr std::string_view kDesignChangedFault = "the file changed while it was read";

class DesignFileBytes {
public:
    DesignFileBytes() = default;
    DesignFileBytes(const DesignFileBytes&) = delete;
    DesignFileBytes& operator=(const DesignFileBytes&) = delete;
    ~DesignFileBytes();

    std::string_view Text() const;

    // The whole file; a message naming the path and the fault otherwise.
    bool Read(const std::string& path, std::string& error);

    // Whether the file was cut short, grew or was written since Read: asked
    // once its text is parsed, as what was parsed may not be the file.
    bool Changed() const;

private:
    const void* m_view = nullptr; // the mapping, when mapped
    std::size_t m_viewSize = 0;
    std::string m_text; // what was read, when not mapped
    // The open file, and its size and time of last change when read.
    std::intptr_t m_file = -1;
    std::int64_t m_size = 0;
    std::int64_t m_changeTime = 0;
    int m_guard = -1; // POSIX: the mapping's slot in the SIGBUS guard
};

} // namespace tavrel
