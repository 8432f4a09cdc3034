#include "window_win32/main_window_win32.h"

#include "app/app_core.h"
#include "app/escaped_failure.h"
#include "base/win32_text.h"
#include "output/pending_temporary.h"
#include "window_win32/about_win32.h"
#include "window_win32/win32_form.h"
#include "version/version_info.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>

namespace tavrel {

namespace {

using win32::Px;
using win32::Wide;

constexpr wchar_t kWindowClass[] = L"TavrelDialogue";
constexpr UINT_PTR kTimerId = 1;
constexpr int kFirstControlId = 1000;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;

std::size_t IndexOf(std::string_view name)
{
    const auto controls = form::MainWindowControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name == name) {
            return i;
        }
    }
    return controls.size();
}

std::string_view ControlName(Control control)
{
    switch (control) {
    case Control::Start: return "cmdStart";
    case Control::FileStart: return "mnuFileItem_0";
    case Control::OptGridAbs: return "optGridAbs";
    case Control::OptGridRel: return "optGridRel";
    case Control::OptOrgCent: return "optOrgCent";
    case Control::OptOrgComp: return "optOrgComp";
    case Control::OptUnitsMils: return "optUnitsMils";
    case Control::OptUnitsMm: return "optUnitsMm";
    }
    return {};
}

// Texts that the design or the run put on the screen: UTF-8, as every text of
// the core (the editor's records are converted where the core reads them).
std::wstring RecordText(std::string_view text) { return WideFromUtf8(text); }

// How far right (twips, in the window) a caption may grow; 0: it keeps its width.
int GrowLimit(const form::ControlSpec& control)
{
    if (control.name == "Etiquette1") {
        // Its caption ends in two spaces, which keep the gap to the path.
        return form::MainWindowControl("DesignName").rect.left;
    }
    if (control.name == "lblTime") {
        return form::MainWindowControl("cmdStart").rect.left - 60;
    }
    if (control.kind == form::ControlKind::OptionButton) {
        const form::TwipsRect& frame = form::MainWindowControl(control.parent).rect;
        return frame.left + frame.width - 60;
    }
    return 0;
}

void RegisterWindowClass(HINSTANCE instance)
{
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hIcon = win32::LoadProgramIcon(GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = win32::LoadProgramIcon(GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    registered = true;
}

} // namespace

int Win32MainWindow::CommandId(std::string_view name)
{
    // Esc sends IDCANCEL through IsDialogMessage: Exit is the cancel button.
    if (name == "cmdQuitter") {
        return IDCANCEL;
    }
    const std::vector<std::string>& extra = ExtraItemNames();
    for (std::size_t i = 0; i < extra.size(); ++i) {
        if (extra[i] == name) {
            return kFirstExtraItemId + static_cast<int>(i);
        }
    }
    return kFirstControlId + static_cast<int>(IndexOf(name));
}

std::vector<std::string>& Win32MainWindow::ExtraItemNames()
{
    static std::vector<std::string> names;
    return names;
}

void Win32MainWindow::AddFileMenuItem(std::string name, std::string_view caption, std::function<bool()> enabled,
                                      std::function<void()> chosen)
{
    std::vector<std::string>& names = ExtraItemNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
    const int id = CommandId(name);
    InsertMenuW(m_fileMenu, static_cast<UINT>(CommandId("mnuFileItem_1")), MF_BYCOMMAND | MF_STRING | MF_GRAYED,
                static_cast<UINT_PTR>(id), Wide(caption).c_str());
    m_extraItems.push_back({std::move(name), std::move(enabled), std::move(chosen)});
}

Win32MainWindow::Win32MainWindow(HINSTANCE instance)
    : m_instance(instance),
      m_endProgram([](int status) {
          // Exit in the middle of the write: the old insertion file stays, and
          // the temporary beside it goes.
          RemovePendingTemporary();
          std::fflush(nullptr);
          ExitProcess(static_cast<UINT>(status));
      })
{
    RegisterWindowClass(instance);
    m_window = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32MainWindow::WindowProc));
    BuildMenu();
    CreateControls();
    m_toolTip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance, nullptr);
    for (const std::string_view name : kPathControls) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(ControlWindow(name));
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // Paths are long: the tip may take several lines rather than the screen's width.
    SendMessageW(m_toolTip, TTM_SETMAXTIPWIDTH, 0, 600);
    Layout(win32::WindowDpi(m_window));
    win32::AddDialogWindow(m_window);
}

Win32MainWindow::~Win32MainWindow()
{
    if (m_window != nullptr) {
        win32::RemoveDialogWindow(m_window);
        KillTimer(m_window, kTimerId);
        // The window goes away with the object; the core must not hear of it.
        m_core = nullptr;
        DestroyWindow(m_window);
    }
    for (HFONT font : {m_font, m_titleFont, m_boldFont}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
}

HWND Win32MainWindow::ControlWindow(std::string_view name) const
{
    const std::size_t index = IndexOf(name);
    return index < m_controls.size() ? m_controls[index] : nullptr;
}

void Win32MainWindow::BuildMenu()
{
    m_menu = CreateMenu();
    m_fileMenu = CreatePopupMenu();
    m_helpMenu = CreatePopupMenu();
    for (const form::ControlSpec& item : form::MainWindowControls()) {
        if (item.kind != form::ControlKind::MenuItem) {
            continue;
        }
        HMENU popup = item.parent == "mnuFile" ? m_fileMenu : m_helpMenu;
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(CommandId(item.name)), Wide(item.caption).c_str());
    }
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_fileMenu),
                Wide(form::MainWindowControl("mnuFile").caption).c_str());
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_helpMenu),
                Wide(form::MainWindowControl("mnuHelp").caption).c_str());
    SetMenu(m_window, m_menu);
}

void Win32MainWindow::CreateControls()
{
    const auto controls = form::MainWindowControls();
    m_controls.assign(controls.size(), nullptr);
    bool firstOfPair = true;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const form::ControlSpec& control = controls[i];
        const wchar_t* windowClass = nullptr;
        DWORD style = WS_CHILD | WS_VISIBLE;
        switch (control.kind) {
        case form::ControlKind::Label:
            windowClass = L"STATIC";
            // Paths and designators are shown as they are: "&" marks nothing there.
            // The window's own labels are one line each: where the system's font
            // is wider than the room they have, they are cut, never wrapped
            // onto a second line that nobody sees.
            // The status lines are shortened in the middle by SetPathText; they
            // notify so that their tooltip sees the pointer.
            style |= SS_NOPREFIX |
                     static_cast<DWORD>(control.parent.empty() ? SS_LEFTNOWORDWRAP : SS_LEFTNOWORDWRAP | SS_NOTIFY);
            break;
        case form::ControlKind::TextBox:
            windowClass = L"EDIT";
            style |= ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;
            break;
        case form::ControlKind::Frame:
            windowClass = L"BUTTON";
            style |= BS_GROUPBOX | WS_GROUP;
            firstOfPair = true;
            break;
        case form::ControlKind::OptionButton:
            windowClass = L"BUTTON";
            style |= BS_AUTORADIOBUTTON | (firstOfPair ? WS_GROUP | WS_TABSTOP : 0);
            firstOfPair = false;
            break;
        case form::ControlKind::Button:
            windowClass = L"BUTTON";
            style |= BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
            break;
        default: continue; // pictures and lines are painted; timer, grid and menus have no window
        }
        const std::wstring caption = Wide(control.caption);
        m_controls[i] = CreateWindowExW(0, windowClass, caption.c_str(), style, 0, 0, 0, 0, m_window,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(CommandId(control.name))),
                                        m_instance, nullptr);
    }
    for (const char* selected : {"optGridRel", "optUnitsMils", "optOrgCent"}) {
        SendMessageW(ControlWindow(selected), BM_SETCHECK, BST_CHECKED, 0);
    }
}

void Win32MainWindow::Layout(UINT dpi)
{
    m_dpi = dpi;
    for (HFONT font : {m_font, m_titleFont, m_boldFont}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    m_font = win32::CreateFormFont({}, dpi);
    m_titleFont = win32::CreateFormFont(form::MainWindowControl("lblTitre").font, dpi);
    m_boldFont = win32::CreateFormFont(form::MainWindowControl("lblVersion").font, dpi);

    const auto controls = form::MainWindowControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (m_controls[i] == nullptr) {
            continue;
        }
        form::TwipsRect rect = controls[i].rect;
        if (!controls[i].parent.empty()) {
            const form::TwipsRect& frame = form::MainWindowControl(controls[i].parent).rect;
            rect.left += frame.left;
            rect.top += frame.top;
        }
        RECT px = win32::PxRect(rect, dpi);
        HFONT font = m_font;
        if (controls[i].name == "lblTitre") {
            font = m_titleFont;
        } else if (controls[i].font.bold) {
            font = m_boldFont;
        }
        // Today's fonts are wider than those the window was drawn with: where a
        // caption needs more room it grows to the right, never beyond its neighbour.
        const int maxRight = GrowLimit(controls[i]);
        if (maxRight > 0) {
            const int check = controls[i].kind == form::ControlKind::OptionButton ? Px(win32::kCheckMarkTwips, dpi) : 0;
            const int needed = win32::CaptionWidth(m_controls[i], font) + check;
            px.right = std::max<LONG>(px.right, std::min<LONG>(px.left + needed, Px(maxRight, dpi)));
        }
        MoveWindow(m_controls[i], px.left, px.top, px.right - px.left, px.bottom - px.top, FALSE);
        SendMessageW(m_controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // The room for the paths has changed with the fonts.
    for (std::size_t slot = 0; slot < kPathControls.size(); ++slot) {
        ShowPathText(slot);
    }
    FitClientArea();
    InvalidateRect(m_window, nullptr, TRUE);
}

void Win32MainWindow::FitClientArea()
{
    const form::TwipsRect& size = form::MainWindowControl("Dialogue").rect;
    const int width = Px(size.width, m_dpi);
    const int height = Px(size.height, m_dpi);
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, kWindowStyle, TRUE, WS_EX_CONTROLPARENT);
    SetWindowPos(m_window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The menu bar may wrap or the frame differ from what AdjustWindowRectEx
    // assumed: measure and correct once.
    RECT client;
    GetClientRect(m_window, &client);
    RECT window;
    GetWindowRect(m_window, &window);
    const int dx = width - (client.right - client.left);
    const int dy = height - (client.bottom - client.top);
    if (dx != 0 || dy != 0) {
        SetWindowPos(m_window, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32MainWindow::Paint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_window, &paint);
    win32::DrawIconAt(dc, win32::PxRect(form::MainWindowControl("Picture1").rect, m_dpi));
    win32::DrawLogo(dc, win32::PxRect(form::MainWindowControl("picLogo").rect, m_dpi));
    const form::TwipsRect& line = form::MainWindowControl("Line1_1").rect;
    win32::DrawEtch(dc, Px(line.left, m_dpi), Px(line.left + line.width, m_dpi), Px(line.top, m_dpi), 1);
    EndPaint(m_window, &paint);
}

bool Win32MainWindow::SetCursorFor(HWND over)
{
    // The core's mouse-move handlers decide the pointers; this answers them.
    const auto shape = [](Pointer pointer) { return pointer == Pointer::Hourglass ? IDC_WAIT : IDC_ARROW; };
    if (over == ControlWindow("cmdQuitter")) {
        if (m_core != nullptr) {
            m_core->MouseMovedOverExit();
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return true;
    }
    // Frames and labels let the mouse through to the window; the status lines
    // (which take the mouse for their tooltips) and the path box are controls
    // of their own, which while busy show the window's pointer too.
    const bool control = over != m_window;
    if (control && GetParent(over) != m_window) {
        return false;
    }
    // The Status frame is told apart by where the pointer is (a control: where it is).
    POINT point;
    if (control) {
        RECT box;
        GetWindowRect(over, &box);
        point = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    } else {
        GetCursorPos(&point);
    }
    ScreenToClient(m_window, &point);
    const RECT status = win32::PxRect(form::MainWindowControl("Cadre_État").rect, m_dpi);
    const bool inStatus = PtInRect(&status, point) != FALSE;
    if (!inStatus && m_core != nullptr) {
        m_core->MouseMovedOverWindow();
    }
    const Pointer pointer = inStatus ? m_statusPointer : m_windowPointer;
    if (control && pointer != Pointer::Hourglass) {
        return false; // idle, a control keeps its own pointer (the path box's text cursor)
    }
    SetCursor(LoadCursorW(nullptr, shape(pointer)));
    return true;
}

void Win32MainWindow::OnCommand(int id, int code)
{
    if (m_core == nullptr) {
        return;
    }
    if (id == CommandId("cmdStart") && code == BN_CLICKED) {
        m_core->StartRun();
    } else if (id == IDCANCEL) {
        m_core->ShutDown();
    } else if (id == CommandId("mnuFileItem_0")) {
        m_core->FileMenu(0);
    } else if (id == CommandId("mnuFileItem_1")) {
        m_core->FileMenu(1);
    } else if (id == CommandId("mnuFileExport")) {
        if (m_exportAction) {
            m_exportAction();
        }
    } else if (id == CommandId("mnuHelpItem_0")) {
        Win32AboutDialog::ShowSingle(m_instance, m_window);
    }
    for (const ExtraItem& item : m_extraItems) {
        if (id == CommandId(item.name) && item.enabled()) {
            item.chosen();
        }
    }
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        // The one place where what the run could not mend ends the program:
        // an exception must not unwind through the system's frames.
        self->EndOnEscapedFailure(std::current_exception());
        return 0;
    }
}

void Win32MainWindow::EndOnEscapedFailure(std::exception_ptr failure)
{
    const std::string text = EscapedFailureText(failure, m_core != nullptr ? m_core->OpenDesignPath() : "");
    KillTimer(m_window, kTimerId);
    ShowMessage(kVersionInfo.productName, text, {});
    m_endProgram(kEscapedFailureStatus);
}

LRESULT Win32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_INITMENUPOPUP:
        if (reinterpret_cast<HMENU>(wParam) == m_fileMenu) {
            for (const ExtraItem& item : m_extraItems) {
                EnableMenuItem(m_fileMenu, static_cast<UINT>(CommandId(item.name)),
                               MF_BYCOMMAND | static_cast<UINT>(item.enabled() ? MF_ENABLED : MF_GRAYED));
            }
        }
        break;
    case WM_ACTIVATE:
        // A plain window's activation puts the focus on the window itself,
        // where Enter and Space reach no button.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(m_window, focus)) {
                m_lastFocus = focus;
            }
        } else if (m_lastFocus != nullptr && IsWindow(m_lastFocus) && IsWindowEnabled(m_lastFocus)) {
            ::SetFocus(m_lastFocus);
            return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == kTimerId && m_core != nullptr) {
            m_core->TimerTick();
        }
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && SetCursorFor(reinterpret_cast<HWND>(wParam))) {
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC: {
        // Labels on the face colour, the title without a background of its own;
        // the read-only design path in the face colour too.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT: Paint(); return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout(HIWORD(wParam));
        return 0;
    }
    case WM_ENDSESSION:
        // The session ends (logoff, shutdown) and the process with it, maybe in
        // the middle of a write: no temporary stays behind, and the design is
        // closed as on every way out. During a run the system ends the process
        // once this returns, which runs none of its clean-up.
        if (wParam != FALSE) {
            RemovePendingTemporary();
            if (m_core != nullptr) {
                m_core->ShutDown();
            }
        }
        return 0;
    case WM_CLOSE:
    case WM_DESTROY:
        if (m_core != nullptr) {
            m_core->ShutDown();
        }
        if (message == WM_CLOSE) {
            return 0; // ShutDown ends the program; a test's window stays until it is destroyed
        }
        break;
    default: break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void Win32MainWindow::SetText(std::string_view name, std::string_view text)
{
    SetWindowTextW(ControlWindow(name), RecordText(text).c_str());
}

void Win32MainWindow::ShowMessage(std::string_view title, std::string_view text, std::string_view detail)
{
    std::wstring body = RecordText(text);
    if (!detail.empty()) {
        body += L"\r\n\r\n" + RecordText(detail);
    }
    // Before start-up shows the window, a box of its own.
    HWND owner = IsWindowVisible(m_window) ? m_window : nullptr;
    MessageBoxW(owner, body.c_str(), RecordText(title).c_str(), MB_OK);
}

void Win32MainWindow::SetCaption(std::string_view text) { SetWindowTextW(m_window, RecordText(text).c_str()); }

void Win32MainWindow::SetTitleLabel(std::string_view text) { SetText("lblTitre", text); }

void Win32MainWindow::SetVersionLabel(std::string_view text) { SetText("lblVersion", text); }

void Win32MainWindow::SetAboutMenuText(std::string_view text)
{
    const std::wstring caption = RecordText(text);
    ModifyMenuW(m_helpMenu, static_cast<UINT>(CommandId("mnuHelpItem_0")), MF_BYCOMMAND | MF_STRING,
                static_cast<UINT_PTR>(CommandId("mnuHelpItem_0")), caption.c_str());
}

void Win32MainWindow::SetDesignName(std::string_view text) { SetPathText(0, text); }

void Win32MainWindow::SetStatusLine(int index, std::string_view text)
{
    if (index == 0 || index == 1) {
        SetPathText(static_cast<std::size_t>(index) + 1, text);
    }
}

void Win32MainWindow::SetPathText(std::size_t slot, std::string_view text)
{
    m_pathTexts[slot] = RecordText(text);
    ShowPathText(slot);
}

// The text shortened in the middle to the control's width (the system keeps
// what follows the last backslash, the file name, whole), the whole text as the
// tooltip where it was shortened.
void Win32MainWindow::ShowPathText(std::size_t slot)
{
    HWND control = ControlWindow(kPathControls[slot]);
    const std::wstring& whole = m_pathTexts[slot];
    RECT room{};
    GetClientRect(control, &room);
    if (slot == 0) {
        // The edit control's own margins.
        const LRESULT margins = SendMessageW(control, EM_GETMARGINS, 0, 0);
        room.right -= LOWORD(margins) + HIWORD(margins) + 2;
    }
    std::wstring shown = whole;
    shown.append(4, L'\0'); // DT_MODIFYSTRING may write up to four more characters
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, shown.data(), static_cast<int>(whole.size()), &room,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    shown.resize(std::wcslen(shown.c_str()));
    SetWindowTextW(control, shown.c_str());

    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    std::wstring tip = shown == whole ? std::wstring() : whole;
    tool.lpszText = tip.data();
    SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring Win32MainWindow::ToolTipText(std::string_view name) const
{
    wchar_t text[4096] = L"";
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(ControlWindow(name));
    tool.lpszText = text;
    SendMessageW(m_toolTip, TTM_GETTEXTW, 4096, reinterpret_cast<LPARAM>(&tool));
    return text;
}

void Win32MainWindow::SetTimeLabel(std::string_view text) { SetText("lblTime", text); }

void Win32MainWindow::SetWindowPointer(Pointer pointer) { m_windowPointer = pointer; }

void Win32MainWindow::SetStatusFramePointer(Pointer pointer) { m_statusPointer = pointer; }

void Win32MainWindow::SetEnabled(Control control, bool enabled)
{
    const std::string_view name = ControlName(control);
    if (control == Control::FileStart) {
        EnableMenuItem(m_fileMenu, static_cast<UINT>(CommandId(name)),
                       MF_BYCOMMAND | static_cast<UINT>(enabled ? MF_ENABLED : MF_GRAYED));
        DrawMenuBar(m_window);
        return;
    }
    HWND window = ControlWindow(name);
    if (!enabled && GetFocus() == window) {
        // A disabled control cannot keep the focus; Exit takes it (the core
        // then moves it somewhere harmless, SetFocus).
        ::SetFocus(ControlWindow("cmdQuitter"));
    }
    EnableWindow(window, enabled ? TRUE : FALSE);
}

void Win32MainWindow::SetTimerRunning(bool running)
{
    if (running) {
        SetTimer(m_window, kTimerId, form::kTimerMilliseconds, nullptr);
    } else {
        KillTimer(m_window, kTimerId);
    }
}

void Win32MainWindow::Repaint()
{
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32MainWindow::ShowWindow()
{
    RECT window;
    GetWindowRect(m_window, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    SetWindowPos(m_window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The monitor it is centred on may have another DPI than where it was made.
    const UINT dpi = win32::WindowDpi(m_window);
    if (dpi != m_dpi) {
        Layout(dpi);
    }
    ::ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    ::SetFocus(ControlWindow("cmdStart"));
    SendMessageW(ControlWindow("cmdStart"), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void Win32MainWindow::EndProgram()
{
    KillTimer(m_window, kTimerId);
    m_endProgram(m_core != nullptr && m_core->Failed() ? EXIT_FAILURE : EXIT_SUCCESS);
}

bool Win32MainWindow::Checked(std::string_view name) const
{
    return SendMessageW(ControlWindow(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

RunOptions Win32MainWindow::SelectedOptions() const
{
    RunOptions options;
    options.grid = Checked("optGridAbs") ? GridOption::Absolute : GridOption::Relative;
    options.units = Checked("optUnitsMm") ? UnitsOption::Millimetres : UnitsOption::Mils;
    options.origin = Checked("optOrgComp") ? OriginOption::Pin1 : OriginOption::Centroid;
    return options;
}

void Win32MainWindow::ProcessEvents() { win32::PumpPendingMessages(); }

void Win32MainWindow::SetFocus(Control control)
{
    HWND window = ControlWindow(ControlName(control));
    if (window == nullptr) {
        return; // a menu item holds no focus
    }
    ::SetFocus(window);
    // Windows hides focus rectangles until a key is used; show this one, as
    // after a Tab, so that the user sees where Space now goes.
    SendMessageW(m_window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

} // namespace tavrel
