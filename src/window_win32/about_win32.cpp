/*
 * Builds and runs a single modeless About window from the form description. ShowSingle creates the
 * window, attaches a heap-allocated AboutState to it through GWLP_USERDATA, then calls
 * CreateControls before Layout, because Layout measures and places controls that must already
 * exist. From then on AboutProc drives the dialog: painting, link colour, clicks, and a new Layout
 * when the DPI changes. The state's controls vector runs parallel to form::AboutControls(), so an
 * index into one is valid in the other. Destroying the window clears g_current and deletes the
 * state.
 */
#include "window_win32/about_win32.h"

#include "about/about_texts.h"
#include "about/registry.h"
#include "about/sys_info.h"
#include "base/win32_text.h"
#include "form/form.h"
#include "version/version_info.h"
#include "window_win32/sys_info_win32.h"
#include "window_win32/win32_form.h"

#include <shellapi.h>

#include <memory>
#include <vector>

namespace tavrel {

namespace {

using win32::Px;

constexpr wchar_t kAboutClass[] = L"TavrelAbout";
constexpr int kFirstControlId = 3000;
constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD kAboutExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// SW_SHOWDEFAULT: the default way of showing the mail program.
constexpr INT kShellShowMode = 10;

HWND g_current = nullptr;

// Keeps the opener in a function-local static and returns it by reference, so SetUrlOpener can
// assign through it. The link handler asks again on each click, so a replacement also works for a
// dialog already open.
Win32AboutDialog::UrlOpener& Opener()
{
    static Win32AboutDialog::UrlOpener opener = [](HWND owner, const std::wstring& url) {
        // The shell's answer is not examined: no mail program is no fault here.
        ShellExecuteW(owner, L"open", url.c_str(), nullptr, nullptr, kShellShowMode);
    };
    return opener;
}

// Turns a control name into its command id: cmdOK gives IDOK, the control at index 5 gives 3005,
// an unknown name gives 0. CreateControls and AboutProc both use it, which keeps their ids in
// step.
int IdOf(std::string_view name)
{
    if (name == "cmdOK") {
        return IDOK; // Enter through IsDialogMessage; Esc sends IDCANCEL
    }
    const auto controls = form::AboutControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name == name) {
            return kFirstControlId + static_cast<int>(i);
        }
    }
    return 0;
}

class MessageBoxes final : public UserMessages {
public:
    explicit MessageBoxes(HWND owner) : m_owner(owner) {}
    void ShowMessage(std::string_view title, std::string_view text, std::string_view) override
    {
        MessageBoxW(m_owner, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_OK);
    }

private:
    HWND m_owner;
};

// One open dialog: its window, fonts and the link's state.
struct AboutState {
    HWND window = nullptr;
    UINT dpi = 96;
    HFONT font = nullptr;
    HFONT linkFont = nullptr;
    HWND link = nullptr;
    bool linkHovered = false;
    // One entry per form control, in form order; null where CreateControls makes no child window.
    std::vector<HWND> controls;

    ~AboutState()
    {
        for (HFONT f : {font, linkFont}) {
            if (f != nullptr) {
                DeleteObject(f);
            }
        }
    }
};

// Puts a carriage return before each line feed. The input should hold bare line feeds, since an
// existing CR LF would become CR CR LF.
std::wstring WithCarriageReturns(std::string_view text)
{
    std::wstring wide = WideFromUtf8(text);
    std::wstring out;
    for (wchar_t c : wide) {
        if (c == L'\n') {
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Creates the child windows with no size or position; Layout supplies both, and the fonts.
// Captions come from the form, except for the labels whose texts are made from kVersionInfo.
void CreateControls(AboutState& state, HINSTANCE instance)
{
    const AboutTexts texts = MakeAboutTexts(kVersionInfo);
    const auto controls = form::AboutControls();
    state.controls.assign(controls.size(), nullptr);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const form::ControlSpec& control = controls[i];
        std::wstring caption = win32::Wide(control.caption);
        const wchar_t* windowClass = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        if (control.kind == form::ControlKind::Label) {
            style |= SS_LEFT | SS_NOPREFIX;
            if (control.name == "lblTitle") {
                caption = WideFromUtf8(texts.title);
            } else if (control.name == "lblVersion") {
                caption = WideFromUtf8(texts.version);
            } else if (control.name == "lblDescription") {
                caption = WithCarriageReturns(texts.description);
            } else if (control.name == "lblEmail") {
                caption = WideFromUtf8(texts.mailAddress);
                style |= SS_NOTIFY; // clicks and the pointer reach the dialog
            }
        } else if (control.kind == form::ControlKind::Button) {
            windowClass = L"BUTTON";
            style |=
                WS_TABSTOP | WS_GROUP | static_cast<DWORD>(control.name == "cmdOK" ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        } else {
            continue; // the window itself, pictures and lines
        }
        state.controls[i] =
            CreateWindowExW(0, windowClass, caption.c_str(), style, 0, 0, 0, 0, state.window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(control.name))), instance, nullptr);
        if (control.name == "lblEmail") {
            state.link = state.controls[i];
        }
    }
}

HWND ControlOf(const AboutState& state, std::string_view name)
{
    const auto controls = form::AboutControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name == name) {
            return state.controls[i];
        }
    }
    return nullptr;
}

SIZE TextSize(HWND control, HFONT font)
{
    wchar_t text[256];
    const int length = GetWindowTextW(control, text, 256);
    HDC dc = GetDC(control);
    // A DC from GetDC starts with the system font, so the control's font must be selected to get
    // its real extent. The old font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

// Rebuilds both fonts, places the children and sizes the window for the given DPI. It starts again
// from the form's rectangles each time, so shifts do not add up over repeated DPI changes.
void Layout(AboutState& state, UINT dpi)
{
    state.dpi = dpi;
    for (HFONT f : {state.font, state.linkFont}) {
        if (f != nullptr) {
            DeleteObject(f);
        }
    }
    state.font = win32::CreateFormFont({}, dpi);
    state.linkFont = win32::CreateFormFont(form::AboutControl("lblEmail").font, dpi);
    const auto controls = form::AboutControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        HWND control = state.controls[i];
        if (control == nullptr) {
            continue;
        }
        HFONT font = control == state.link ? state.linkFont : state.font;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        form::TwipsRect rect = controls[i].rect;
        if (controls[i].name == "lblDescription") {
            rect.width = form::kAboutDescriptionRight - rect.left;
        }
        RECT px = win32::PxRect(rect, dpi);
        if (controls[i].name == "Label1") {
            const SIZE text = TextSize(control, font); // sizes itself to its text
            px.right = px.left + text.cx;
            px.bottom = px.top + text.cy;
        }
        MoveWindow(control, px.left, px.top, px.right - px.left, px.bottom - px.top, FALSE);
    }
    // The link moves right and widens where today's fonts need more room than drawn.
    RECT label;
    // Label1 has its final size only after the loop, so the link is placed a second time from
    // here. The rectangle is converted from screen to client coordinates as two points.
    GetWindowRect(ControlOf(state, "Label1"), &label);
    MapWindowPoints(nullptr, state.window, reinterpret_cast<POINT*>(&label), 2);
    RECT link = win32::PxRect(form::AboutControl("lblEmail").rect, dpi);
    const SIZE linkText = TextSize(state.link, state.linkFont);
    // With the link drawn at 100, the label ending at 110 and a gap of 4, the link starts at 114;
    // with the label ending at 90 it stays at 100. The right edge moves only when the text would
    // pass it.
    link.left = std::max<LONG>(link.left, label.right + Px(60, dpi));
    link.right = std::max<LONG>(link.right, link.left + linkText.cx);
    MoveWindow(state.link, link.left, link.top, link.right - link.left, link.bottom - link.top, FALSE);

    const form::TwipsRect& size = form::AboutControl("frmAbout").rect;
    // The form's size is that of the client area. AdjustWindowRectEx adds caption and borders
    // around it, making left and top negative, so the outer width is right minus left.
    RECT outer{0, 0, Px(size.width, dpi), Px(size.height, dpi)};
    AdjustWindowRectEx(&outer, kAboutStyle, FALSE, kAboutExStyle);
    SetWindowPos(state.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(state.window, nullptr, TRUE);
}

void Paint(AboutState& state)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(state.window, &paint);
    win32::DrawIconAt(dc, win32::PxRect(form::AboutControl("picIcon").rect, state.dpi));
    win32::DrawLogo(dc, win32::PxRect(form::AboutControl("picLogo").rect, state.dpi));
    const form::TwipsRect& grey = form::AboutControl("Line1_1").rect;
    win32::DrawEtch(dc, Px(grey.left, state.dpi), Px(grey.left + grey.width, state.dpi), Px(grey.top, state.dpi), 2);
    EndPaint(state.window, &paint);
}

// The registry, launcher, file probe and message sink live only until this function returns;
// StartSysInfo borrows them for the call.
void StartSystemInfo(HWND dialog)
{
    const std::unique_ptr<Registry> registry = MakeSystemRegistry();
    Win32ProgramLauncher launcher;
    const SystemFileProbe files;
    MessageBoxes messages(dialog);
    StartSysInfo(*registry, launcher, files, messages);
}

LRESULT CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<AboutState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent while CreateWindowExW is still running arrive before ShowSingle has stored the
    // state, so they get the default handling.
    if (state == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so state is
            // already deleted here and must not be touched again.
            DestroyWindow(window);
        } else if (id == IdOf("cmdSysInfo") && HIWORD(wParam) == BN_CLICKED) {
            StartSystemInfo(window);
        } else if (id == IdOf("lblEmail") && HIWORD(wParam) == STN_CLICKED) {
            Opener()(window, MailLinkAddress());
        }
        return 0;
    }
    case WM_SETCURSOR:
        // wParam is the window under the pointer. The link's own default handling passes this
        // message to its parent first, and TRUE keeps the class cursor from replacing the hand.
        if (reinterpret_cast<HWND>(wParam) == state->link) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            if (!state->linkHovered) {
                state->linkHovered = true;
                InvalidateRect(state->link, nullptr, TRUE);
            }
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        // The dialog's own surface: the link is blue again.
        if (state->linkHovered) {
            state->linkHovered = false;
            InvalidateRect(state->link, nullptr, TRUE);
        }
        return 0;
    // Sent when a static control is about to draw, so changing linkHovered needs only an
    // InvalidateRect to recolour the link. The returned brush fills the background; it belongs to
    // the system and must not be deleted.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        if (reinterpret_cast<HWND>(lParam) == state->link) {
            SetTextColor(dc, win32::ToColorRef(state->linkHovered ? form::kLinkHover : form::kLinkBlue));
        } else {
            SetTextColor(dc, RGB(0, 0, 0));
        }
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT: Paint(*state); return 0;
    // Only the suggested position is used, as Layout works out the size from the form. The high
    // word of wParam is the new DPI.
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Layout(*state, HIWORD(wParam));
        return 0;
    }
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY:
        win32::RemoveDialogWindow(window);
        if (g_current == window) {
            g_current = nullptr;
        }
        break;
    // The last message a window gets, after its children are destroyed, so the fonts can go with
    // the state. DefWindowProcW below no longer uses the state.
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete state;
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

std::wstring MailLinkAddress() { return WideFromUtf8(MailtoUrl(kVersionInfo.supportMail, kVersionInfo.productName)); }

void Win32AboutDialog::SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

HWND Win32AboutDialog::Current() { return g_current; }

HWND Win32AboutDialog::ShowSingle(HINSTANCE instance, HWND owner)
{
    if (g_current == nullptr) {
        win32::RegisterDialogClass(instance, kAboutClass, AboutProc);
        const AboutTexts texts = MakeAboutTexts(kVersionInfo);
        // Owned by the main window: not in the taskbar, above it, gone with it.
        HWND window = CreateWindowExW(kAboutExStyle, kAboutClass, WideFromUtf8(texts.windowTitle).c_str(), kAboutStyle,
                                      CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, instance, nullptr);
        // The window owns this from here on. The pointer is stored before the controls are made
        // and laid out, so that messages arriving from then on find it.
        auto* state = new AboutState;
        state->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        SendMessageW(window, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(win32::LoadProgramIcon(GetSystemMetrics(SM_CXSMICON))));
        CreateControls(*state, instance);
        Layout(*state, win32::WindowDpi(window));
        // The frame is read after Layout has set the final size. On a work area from 0 to 1920, a
        // dialog 400 wide gets left = 0 + (1920 - 400) / 2 = 760; adding work.left also covers a
        // monitor that does not start at 0.
        RECT frame;
        GetWindowRect(window, &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& work = monitor.rcWork;
        SetWindowPos(window, nullptr, work.left + (work.right - work.left - (frame.right - frame.left)) / 2,
                     work.top + (work.bottom - work.top - (frame.bottom - frame.top)) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        win32::AddDialogWindow(window);
        g_current = window;
        ShowWindow(window, SW_SHOW);
        SetFocus(ControlOf(*state, "cmdOK"));
    } else {
        ShowWindow(g_current, SW_SHOW);
    }
    SetForegroundWindow(g_current);
    return g_current;
}

} // namespace tavrel
