#pragma once
// Windows only: what both native windows need to draw the shared form
// description: twips to pixels at a window's DPI, the fonts it names, the
// pictures of the program's resources and the dialog-key routing of the
// message loop.

#include "form/form.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace tavrel::win32 {

// Resource ids of the program's pictures and manifest (tavrel.rc).
inline constexpr int kIconResource = 1;
inline constexpr int kLogoResource = 101;

// The DPI of the monitor the window is on (per-monitor aware through the
// manifest); the system DPI where Windows is too old to tell.
UINT WindowDpi(HWND window);

int Px(int twips, UINT dpi);
RECT PxRect(const form::TwipsRect& rect, UINT dpi);

// The font a control asks for at this DPI; an empty family is the windows'
// own "MS Sans Serif" 8.25 pt, which Windows maps to its current sans.
HFONT CreateFormFont(const form::FontSpec& font, UINT dpi);

// The width in pixels of a control's caption, one line in that font.
int CaptionWidth(HWND control, HFONT font);
// The room an option button's or check box's mark and its gap take before the caption.
inline constexpr int kCheckMarkTwips = 300;

// Our texts (UTF-8, ASCII in practice) for the wide API.
std::wstring Wide(std::string_view utf8);

// The program icon at a side in pixels, and the logo (a 32-bit premultiplied
// bitmap) drawn into rect.
HICON LoadProgramIcon(int side);
void DrawLogo(HDC dc, const RECT& rect);
void DrawIconAt(HDC dc, const RECT& rect);

// The etched separator: a grey line over a white one from (x0, y) to (x1, y).
void DrawEtch(HDC dc, int x0, int x1, int y, int whiteWidth);

// A dialog's window class, registered the first time it is asked for: the
// button face, the arrow pointer, `proc` for its messages.
void RegisterDialogClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc);

// The windows whose keys (Tab, Enter, Esc, access keys) IsDialogMessage
// handles; each registers while it exists.
void AddDialogWindow(HWND window);
void RemoveDialogWindow(HWND window);
// Handles msg as a dialog key of one of those windows; false when it is not one.
bool RouteDialogMessage(MSG& msg);
// Handles every pending message; false when WM_QUIT was among them (posted again).
bool PumpPendingMessages();

// 0xRRGGBB as a COLORREF.
constexpr COLORREF ToColorRef(unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

} // namespace tavrel::win32
