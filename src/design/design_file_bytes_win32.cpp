#include "design/design_file_bytes_win32.h"

#include "base/win32_text.h"

#include <windows.h>

#include <limits>

namespace tavrel {
namespace {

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

DesignFileBytes::~DesignFileBytes()
{
    if (m_view != nullptr) {
        UnmapViewOfFile(m_view);
    }
}

std::string_view DesignFileBytes::Text() const
{
    return m_view != nullptr ? std::string_view(static_cast<const char*>(m_view), m_viewSize)
                             : std::string_view(m_text);
}

bool DesignFileBytes::Read(const std::string& path, std::string& error)
{
    const std::wstring widePath = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = path + ": cannot read the file: it is a folder";
        return false;
    }
    const HandleCloser file{CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        error = path + ": cannot open the file: " + SystemErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file.handle) == FILE_TYPE_DISK && GetFileSizeEx(file.handle, &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) <= std::numeric_limits<std::size_t>::max()) {
        const HandleCloser mapping{CreateFileMappingW(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr)};
        if (mapping.handle != nullptr) {
            const void* view = MapViewOfFile(mapping.handle, FILE_MAP_READ, 0, 0, 0);
            if (view != nullptr) {
                // The view outlives both handles.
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
        if (!ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD reason = GetLastError();
            if (reason == ERROR_BROKEN_PIPE) {
                break;
            }
            error = path + ": cannot read the file: " + SystemErrorText(reason);
            return false;
        }
        if (got == 0) {
            break;
        }
        m_text.append(buffer, got);
    }
    return true;
}

} // namespace tavrel
