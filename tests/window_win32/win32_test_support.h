#pragma once
// Test support for the native windows under Wine: a scratch folder, the
// message boxes a test has to answer, and the windows of this thread.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::test {

// A folder under the user's temporary folder, removed with everything in it.
class Win32Scratch {
public:
    Win32Scratch()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        m_path = std::filesystem::path(base) /
                 (L"tavrel-win32-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_count));
        std::filesystem::create_directories(m_path);
    }
    ~Win32Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

// A file of the source tree (TAVREL_SOURCE_DIR names it on Wine's Z: drive).
inline std::filesystem::path SourceFile(const std::string& relative)
{
    return std::filesystem::path(TAVREL_SOURCE_DIR) / relative;
}

inline std::wstring WindowText(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

// Answers every message box titled `title` that the thread under test opens:
// records the texts of its labels and presses OK.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(std::wstring title) : m_title(std::move(title))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                HWND box = FindWindowW(L"#32770", m_title.c_str());
                if (box != nullptr && IsWindowVisible(box)) {
                    std::wstring text;
                    EnumChildWindows(box, &CollectStaticText, reinterpret_cast<LPARAM>(&text));
                    {
                        std::lock_guard lock(m_mutex);
                        m_texts.push_back(text);
                    }
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                    while (IsWindow(box) && !m_stop) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~MessageBoxAnswerer()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<std::wstring> Texts()
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    static BOOL CALLBACK CollectStaticText(HWND child, LPARAM lParam)
    {
        wchar_t name[32];
        GetClassNameW(child, name, 32);
        if (lstrcmpiW(name, L"Static") == 0) {
            *reinterpret_cast<std::wstring*>(lParam) += WindowText(child);
        }
        return TRUE;
    }

    std::wstring m_title;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
    std::thread m_thread;
};

struct WindowSearch {
    const wchar_t* windowClass;
    int count = 0;
};

inline BOOL CALLBACK CountMatching(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    wchar_t name[64];
    GetClassNameW(window, name, 64);
    if (lstrcmpW(name, search->windowClass) == 0 && IsWindowVisible(window)) {
        ++search->count;
    }
    return TRUE;
}

// The visible top-level windows of this thread of a window class.
inline int CountThreadWindows(const wchar_t* windowClass)
{
    WindowSearch search{windowClass};
    EnumThreadWindows(GetCurrentThreadId(), &CountMatching, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// The first child whose text holds `part`.
struct ChildSearch {
    const wchar_t* part;
    HWND found = nullptr;
};

inline BOOL CALLBACK MatchChildText(HWND child, LPARAM lParam)
{
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    if (WindowText(child).find(search->part) != std::wstring::npos) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

inline HWND ChildWithText(HWND parent, const wchar_t* part)
{
    ChildSearch search{part};
    EnumChildWindows(parent, &MatchChildText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace tavrel::test
