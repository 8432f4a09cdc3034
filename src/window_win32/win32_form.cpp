/*
 * Turns the shared form description into GDI terms and runs the message loop that serves the
 * dialogs. Sizes and fonts take the DPI as an argument, so a caller asks WindowDpi first and
 * passes the result on. The drawing functions leave the caller's device context with the objects
 * it had selected and free what they load or create. A list of dialog windows links
 * AddDialogWindow and RemoveDialogWindow to RouteDialogMessage, which PumpPendingMessages asks
 * before it dispatches a message itself.
 */
#include "window_win32/win32_form.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrel::win32 {

namespace {

// One list for the whole program, built on first use. It has no lock, so it belongs to the thread
// that runs the windows.
std::vector<HWND>& DialogWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

constexpr std::string_view kWindowFontFamily = "MS Sans Serif";
constexpr double kWindowFontPoints = 8.25;

} // namespace

UINT WindowDpi(HWND window)
{
    // GetDpiForWindow exists from Windows 10 1607 on; found at run time so the
    // program still starts on older systems.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr && window != nullptr) {
        const UINT dpi = getDpi(window);
        if (dpi != 0) {
            return dpi;
        }
    }
    // The fallback is the screen's DPI, the same for every window, and 96 if even that can't be
    // read.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// An inch is 1440 twips: at 96 DPI 300 twips are 20 pixels, at 144 DPI 30.
int Px(int twips, UINT dpi) { return static_cast<int>(std::lround(twips * static_cast<double>(dpi) / 1440.0)); }

RECT PxRect(const form::TwipsRect& rect, UINT dpi)
{
    // The width is rounded by itself, not the right edge, so equal widths stay equal wherever they
    // start. At 96 DPI left 8 and width 8 give 1 and 1, so right is 2, though 16 twips alone would
    // round to 1.
    const int left = Px(rect.left, dpi);
    const int top = Px(rect.top, dpi);
    return RECT{left, top, left + Px(rect.width, dpi), top + Px(rect.height, dpi)};
}

std::wstring Wide(std::string_view utf8)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text leaves early.
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call only measures. With the size given, the view needs no terminating NUL and
    // none is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    }
    return wide;
}

HFONT CreateFormFont(const form::FontSpec& font, UINT dpi)
{
    const std::string_view family = font.family.empty() ? kWindowFontFamily : font.family;
    const double points = font.points > 0.0 ? font.points : kWindowFontPoints;
    // A negative height asks for the character height without the internal leading, which is what
    // points measure: 8.25 pt at 96 DPI gives -11.
    const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
    return CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, Wide(family).c_str());
}

int CaptionWidth(HWND control, HFONT font)
{
    // The extra place is for the NUL that GetWindowTextW writes; the length it returns leaves that
    // out.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    RECT box{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing. An & that marks an access key adds no width.
    DrawTextW(dc, text.data(), length, &box, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return box.right;
}

HICON LoadProgramIcon(int side)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, side,
                                         side, LR_DEFAULTCOLOR));
}

void DrawIconAt(HDC dc, const RECT& rect)
{
    // The shorter side keeps the icon square: a box of 40 by 32 gets a 32 pixel icon at its top
    // left corner.
    const int side = std::min(rect.right - rect.left, rect.bottom - rect.top);
    HICON icon = LoadProgramIcon(side);
    if (icon != nullptr) {
        DrawIconEx(dc, rect.left, rect.top, icon, side, side, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
    }
}

void DrawLogo(HDC dc, const RECT& rect)
{
    // As a DIB section the bitmap keeps its own 32-bit pixels, alpha included, instead of being
    // converted to the screen's format.
    HBITMAP logo = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kLogoResource),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (logo == nullptr) {
        return;
    }
    BITMAP info{};
    GetObjectW(logo, sizeof(info), &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, logo);
    // The logo keeps its proportions inside the drawn box, centred in it.
    const int boxWidth = rect.right - rect.left;
    const int boxHeight = rect.bottom - rect.top;
    // The smaller ratio wins, so neither side leaves the box: a 400 by 100 logo in a 200 by 100
    // box is scaled by 0.5 to 200 by 50 and starts 25 pixels down.
    const double scale =
        std::min(static_cast<double>(boxWidth) / info.bmWidth, static_cast<double>(boxHeight) / info.bmHeight);
    const int width = static_cast<int>(std::lround(info.bmWidth * scale));
    const int height = static_cast<int>(std::lround(info.bmHeight * scale));
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SetStretchBltMode(dc, HALFTONE);
    GdiAlphaBlend(dc, rect.left + (boxWidth - width) / 2, rect.top + (boxHeight - height) / 2, width, height, memory, 0,
                  0, info.bmWidth, info.bmHeight, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(logo);
}

void DrawEtch(HDC dc, int x0, int x1, int y, int whiteWidth)
{
    HPEN grey = CreatePen(PS_SOLID, 1, ToColorRef(form::kEtchGrey));
    HPEN white = CreatePen(PS_SOLID, 1, ToColorRef(form::kEtchWhite));
    HGDIOBJ old = SelectObject(dc, grey);
    MoveToEx(dc, x0, y, nullptr);
    LineTo(dc, x1, y);
    SelectObject(dc, white);
    // The white rows are y + 1 to y + whiteWidth; a width of 0 draws none. LineTo leaves out its
    // end point, so x1 itself stays unpainted.
    for (int i = 1; i <= whiteWidth; ++i) {
        MoveToEx(dc, x0, y + i, nullptr);
        LineTo(dc, x1, y + i);
    }
    // The pens must be out of the device context before they are deleted.
    SelectObject(dc, old);
    DeleteObject(grey);
    DeleteObject(white);
}

void RegisterDialogClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // A class name can be registered only once per module, so the first `proc` given for a name
    // stays in force.
    if (GetClassInfoExW(instance, name, &existing)) {
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour in place of a brush as its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

void AddDialogWindow(HWND window) { DialogWindows().push_back(window); }

void RemoveDialogWindow(HWND window)
{
    auto& windows = DialogWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

bool RouteDialogMessage(MSG& msg)
{
    if (msg.hwnd == nullptr) {
        return false;
    }
    // A key message is addressed to the control with the focus, while the list holds top-level
    // windows, so the search goes by the root.
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    const auto& windows = DialogWindows();
    if (std::find(windows.begin(), windows.end(), root) == windows.end()) {
        return false;
    }
    return IsDialogMessageW(root, &msg) != FALSE;
}

bool PumpPendingMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posting the quit again lets an outer loop see it too. The return must follow, or
            // this loop would fetch the same message for ever.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        // IsDialogMessageW has already translated and dispatched what it handled; doing it again
        // here would deliver the message twice.
        if (!RouteDialogMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

} // namespace tavrel::win32
