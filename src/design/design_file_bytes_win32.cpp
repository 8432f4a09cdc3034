// The Windows side of the design file's bytes (design_file_bytes.cpp is the
// POSIX one). A mapped file cannot be cut short while its view exists (the
// system refuses), but it can be written: Changed() compares its size and time
// of last change.
#include "design/design_file_bytes.h"

#include "base/win32_text.h"

#include <windows.h>

#include <limits>

namespace tavrel {
namespace {

// A file time is a count of 100-nanosecond ticks in two 32-bit halves, joined here into one
// number. 0 when it cannot be had; Read and Changed then both get 0, which compares as unchanged.
std::int64_t ChangeTime(HANDLE file)
{
    FILETIME written{};
    if (!GetFileTime(file, nullptr, nullptr, &written)) {
        return 0;
    }
    return static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime);
}

// -1 when the size cannot be had, which no real size equals.
std::int64_t SizeOf(HANDLE file)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// Closes the mapping's handle on each way out of the block in Read. CreateFileMappingW fails with
// null and CreateFileW with INVALID_HANDLE_VALUE, so neither value is closed.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser()
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

} // namespace

// Ends the life of the mapped bytes: a view that Text() gave out must not be used after this.
DesignFileBytes::~DesignFileBytes()
{
    if (m_view != nullptr) {
        UnmapViewOfFile(m_view);
    }
    if (m_file != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(m_file));
    }
}

bool DesignFileBytes::Changed() const
{
    const auto file = reinterpret_cast<HANDLE>(m_file);
    // Only a disk file has a size and a time to compare; a pipe, or an object that opened nothing,
    // answers false.
    if (m_file == -1 || GetFileType(file) != FILE_TYPE_DISK) {
        return false;
    }
    return SizeOf(file) != m_size || ChangeTime(file) != m_changeTime;
}

std::string_view DesignFileBytes::Text() const
{
    return m_view != nullptr ? std::string_view(static_cast<const char*>(m_view), m_viewSize)
                             : std::string_view(m_text);
}

bool DesignFileBytes::Read(const std::string& path, std::string& error)
{
    const std::wstring widePath = WideFromUtf8(path);
    // Asked before the open, because CreateFileW refuses a folder with a mere "access denied". A
    // path that does not exist goes on, so that CreateFileW gives the reason.
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = path + ": cannot read the file: it is a folder";
        return false;
    }
    // Other programs may go on writing the file, which is why Changed() is needed; without
    // FILE_SHARE_DELETE they cannot delete or rename it meanwhile.
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot open the file: " + SystemErrorText(GetLastError());
        return false;
    }
    // Kept from here on, so that the destructor closes it whichever return follows.
    m_file = reinterpret_cast<std::intptr_t>(file);
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        error = path + ": cannot read the file: it is not a regular file (a device), and a design must be";
        return false;
    }
    // Taken before any byte is mapped or read, so that a write during the reading shows as a
    // difference later.
    m_size = SizeOf(file);
    m_changeTime = ChangeTime(file);
    LARGE_INTEGER size{};
    // Windows does not map an empty file, so size 0 goes to the read loop below and gives an empty
    // text.
    if (type == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) <= std::numeric_limits<std::size_t>::max()) {
        const HandleCloser mapping{CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)};
        if (mapping.handle != nullptr) {
            const void* view = MapViewOfFile(mapping.handle, FILE_MAP_READ, 0, 0, 0);
            if (view != nullptr) {
                // The view outlives the mapping's handle.
                m_view = view;
                m_viewSize = static_cast<std::size_t>(size.QuadPart);
                return true;
            }
        }
    }
    // Pipes, empty files, and files too large for a 32-bit view.
    m_text.clear();
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD reason = GetLastError();
            // The writer closed its end of the pipe: this is the end of the data, not a failure.
            if (reason == ERROR_BROKEN_PIPE) {
                break;
            }
            error = path + ": cannot read the file: " + SystemErrorText(reason);
            return false;
        }
        if (got == 0) {
            break;
        }
        // The text never exceeds the limit here, so the subtraction cannot wrap below zero. A disk
        // file has no such limit.
        if (type == FILE_TYPE_PIPE && got > kMaxStreamedDesignBytes - m_text.size()) {
            error = path + ": the stream gives more than " + std::to_string(kMaxStreamedDesignBytes >> 20) +
                    " MiB, more than a design may have";
            return false;
        }
        m_text.append(buffer, got);
    }
    return true;
}

} // namespace tavrel
