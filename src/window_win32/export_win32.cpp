/*
 * Asks which export formats to write, remembers the answer in the registry and connects both to
 * the main window. ShowExportDialog is modal: it keeps an ExportState on its stack, runs its own
 * message loop until ExportProc sets done, and reads the check boxes before destroying the window.
 * AddExportCommand loads the stored choice, then installs the menu action that shows the dialog,
 * saves the new choice and, if the run's output is already written, exports at once.
 * RegistryChoiceStore also serves other values under the same key.
 */
#include "window_win32/export_win32.h"

#include "base/win32_text.h"
#include "form/form.h"
#include "output/export_format.h"
#include "window_win32/main_window_win32.h"
#include "window_win32/win32_form.h"

#include <algorithm>

namespace tavrel {

namespace {

using win32::Px;

constexpr wchar_t kExportClass[] = L"TavrelExport";
constexpr int kFirstBoxId = 4000;
constexpr DWORD kExportStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD kExportExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Holds the optional callback that ShowExportDialog runs after showing the window and before
// reading messages. A hook that sends IDOK or IDCANCEL sets done, and the loop is then never
// entered.
std::function<void(HWND)>& Hook()
{
    static std::function<void(HWND)> hook;
    return hook;
}

// Lives on ShowExportDialog's stack and is reached from ExportProc through GWLP_USERDATA.
// ExportProc only sets the flags and leaves the window alive, so the boxes can still be read after
// the answer.
struct ExportState {
    HWND window = nullptr;
    HFONT font = nullptr;
    std::vector<HWND> boxes;
    HWND label = nullptr;
    HWND ok = nullptr;
    HWND cancel = nullptr;
    bool done = false;
    bool accepted = false;
};

// How far the buttons and the bottom edge move for the formats beyond the drawn rows.
int ExtraTwips()
{
    // Two formats more than the drawn rows give two row steps; fewer formats than rows give 0, so
    // the dialog never shrinks below its drawn height.
    return std::max(0, static_cast<int>(BuiltInFormats().size()) - form::kExportDrawnRows) * form::kExportRowStep;
}

// Works in three passes: place everything as drawn, widen the label and boxes to fit their texts,
// then shift the buttons and size the window by the result. Each call starts from the form's
// rectangles, so widening does not build up.
void Layout(ExportState& state, UINT dpi)
{
    if (state.font != nullptr) {
        DeleteObject(state.font);
    }
    state.font = win32::CreateFormFont({}, dpi);
    const auto place = [&](HWND control, form::TwipsRect rect, int down) {
        rect.top += down;
        const RECT px = win32::PxRect(rect, dpi);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
        MoveWindow(control, px.left, px.top, px.right - px.left, px.bottom - px.top, FALSE);
    };
    place(state.label, form::ExportControl("lblExport").rect, 0);
    for (std::size_t i = 0; i < state.boxes.size(); ++i) {
        place(state.boxes[i], form::ExportControl("chkFormat").rect, static_cast<int>(i) * form::kExportRowStep);
    }
    // The system's fonts are wider than those the form was drawn with: a text
    // that needs more room widens its control, and the dialog with it, rather
    // than losing its end; the buttons keep their place at the right.
    const form::TwipsRect& size = form::ExportControl("frmExport").rect;
    const form::TwipsRect& box = form::ExportControl("chkFormat").rect;
    // The drawn gap to the right of the boxes, kept when a text widens the dialog. With a client
    // width of 300, a margin of 20 and a box at 20 that needs 290, right becomes 20 + 290 + 20 =
    // 330, and the buttons move by 30.
    const int margin = Px(size.width, dpi) - Px(box.left + box.width, dpi);
    int right = Px(size.width, dpi);
    const auto fit = [&](HWND control, int extra) {
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, state.window, reinterpret_cast<POINT*>(&rect), 2);
        const int width = std::max<int>(rect.right - rect.left, win32::CaptionWidth(control, state.font) + extra);
        MoveWindow(control, rect.left, rect.top, width, rect.bottom - rect.top, FALSE);
        right = std::max(right, static_cast<int>(rect.left) + width + margin);
    };
    fit(state.label, 0);
    for (HWND check : state.boxes) {
        // The caption's width leaves out the check mark, so room for it is added.
        fit(check, Px(win32::kCheckMarkTwips, dpi));
    }
    const int wider = right - Px(size.width, dpi);
    for (HWND button : {state.ok, state.cancel}) {
        place(button, form::ExportControl(button == state.ok ? "cmdOK" : "cmdCancel").rect, ExtraTwips());
        RECT rect;
        GetWindowRect(button, &rect);
        MapWindowPoints(nullptr, state.window, reinterpret_cast<POINT*>(&rect), 2);
        MoveWindow(button, rect.left + wider, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
    }
    RECT outer{0, 0, right, Px(size.height + ExtraTwips(), dpi)};
    AdjustWindowRectEx(&outer, kExportStyle, FALSE, kExportExStyle);
    SetWindowPos(state.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(state.window, nullptr, TRUE);
}

LRESULT CALLBACK ExportProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<ExportState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND:
        // Clicks on the check boxes arrive here too and need no handling, since BS_AUTOCHECKBOX
        // toggles them itself. Enter and Esc come in as IDOK and IDCANCEL through
        // IsDialogMessageW.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            state->accepted = LOWORD(wParam) == IDOK;
            state->done = true;
        }
        return 0;
    case WM_CLOSE: state->done = true; return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Layout(*state, HIWORD(wParam));
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateChild(const ExportState& state, HINSTANCE instance, const wchar_t* windowClass, const std::wstring& text,
                 DWORD style, int id)
{
    return CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, state.window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

void ShowWritten(HWND owner, const ExportsWritten& written)
{
    MessageBoxW(owner, WideFromUtf8(ExportsMessage(written)).c_str(), L"Export",
                static_cast<UINT>(MB_OK | (written.outcome.ok ? MB_ICONINFORMATION : MB_ICONWARNING)));
}

constexpr wchar_t kChoiceKey[] = L"Software\\Tavrel\\Tavrel";

} // namespace

void SetExportDialogHook(std::function<void(HWND dialog)> hook) { Hook() = std::move(hook); }

// Finds a control by its form name. Format boxes carry their index after the name: chkFormat2 is
// id 4002, the third box. What follows chkFormat must be a number.
HWND ExportDialogControl(HWND dialog, std::string_view name)
{
    if (name == "cmdOK") {
        return GetDlgItem(dialog, IDOK);
    }
    if (name == "cmdCancel") {
        return GetDlgItem(dialog, IDCANCEL);
    }
    constexpr std::string_view box = "chkFormat";
    if (name.starts_with(box)) {
        return GetDlgItem(dialog, kFirstBoxId + std::stoi(std::string(name.substr(box.size()))));
    }
    return nullptr;
}

// Returns nullopt when the dialog is cancelled or closed, but an empty list when it is accepted
// with no box ticked; callers must keep the two apart. The names come back in the order of
// BuiltInFormats(), and a name in chosen that matches no format is dropped.
std::optional<std::vector<std::string>> ShowExportDialog(HINSTANCE instance, HWND owner,
                                                         const std::vector<std::string>& chosen)
{
    win32::RegisterDialogClass(instance, kExportClass, ExportProc);
    ExportState state;
    state.window =
        CreateWindowExW(kExportExStyle, kExportClass, win32::Wide(form::ExportControl("frmExport").caption).c_str(),
                        kExportStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, instance, nullptr);
    SetWindowLongPtrW(state.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    state.label = CreateChild(state, instance, L"STATIC", win32::Wide(form::ExportControl("lblExport").caption),
                              SS_LEFT | SS_NOPREFIX, -1);
    const auto formats = BuiltInFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // WS_GROUP on the first box alone makes the boxes one group for the arrow keys; the group
        // ends at OK, which starts its own.
        HWND box =
            CreateChild(state, instance, L"BUTTON", win32::Wide(formats[i].name + " - " + formats[i].description),
                        BS_AUTOCHECKBOX | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), kFirstBoxId + static_cast<int>(i));
        const bool checked = std::find(chosen.begin(), chosen.end(), formats[i].name) != chosen.end();
        SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        state.boxes.push_back(box);
    }
    state.ok = CreateChild(state, instance, L"BUTTON", win32::Wide(form::ExportControl("cmdOK").caption),
                           BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK);
    state.cancel = CreateChild(state, instance, L"BUTTON", win32::Wide(form::ExportControl("cmdCancel").caption),
                               BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, IDCANCEL);
    Layout(state, win32::WindowDpi(state.window));

    // Centred on the main window.
    RECT frame;
    RECT over;
    GetWindowRect(state.window, &frame);
    // Without an owner, or if its rectangle cannot be read, the dialog is centred on the work area
    // instead.
    if (owner == nullptr || !GetWindowRect(owner, &over)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    }
    SetWindowPos(state.window, nullptr, over.left + (over.right - over.left - (frame.right - frame.left)) / 2,
                 over.top + (over.bottom - over.top - (frame.bottom - frame.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    // Modal: the main window waits until the dialog is answered.
    if (owner != nullptr) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(state.window, SW_SHOW);
    SetFocus(state.boxes.empty() ? state.ok : state.boxes.front());
    if (Hook()) {
        Hook()(state.window);
    }
    MSG msg{};
    bool quit = false;
    while (!state.done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; both end the loop with accepted still false, so the
        // result is nullopt. WM_QUIT has been taken off the queue here, so it is posted again
        // below with its exit code for the main loop.
        if (got <= 0) {
            quit = got == 0;
            break;
        }
        if (!IsDialogMessageW(state.window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < state.boxes.size(); ++i) {
        if (SendMessageW(state.boxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
            names.push_back(formats[i].name);
        }
    }
    if (owner != nullptr) {
        // The owner is enabled before the dialog is destroyed; while it is disabled Windows cannot
        // activate it and would turn to another window.
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    SetWindowLongPtrW(state.window, GWLP_USERDATA, 0);
    DestroyWindow(state.window);
    // The font goes last, once the controls that used it are destroyed.
    if (state.font != nullptr) {
        DeleteObject(state.font);
    }
    if (quit) {
        PostQuitMessage(static_cast<int>(msg.wParam)); // the main loop ends too
    }
    if (!state.accepted) {
        return std::nullopt;
    }
    return names;
}

// Returns a load and a save function for one registry value. Loading gives an empty string on any
// failure: no such value, another type, or a text too long for the buffer. Only the pointer to the
// value's name is captured, so the name must outlive the store, as the string literals passed here
// do.
ExportChoiceStore RegistryChoiceStore(const wchar_t* value)
{
    return {[value] {
                wchar_t text[1024];
                DWORD size = sizeof(text);
                if (RegGetValueW(HKEY_CURRENT_USER, kChoiceKey, value, RRF_RT_REG_SZ, nullptr, text, &size) !=
                    ERROR_SUCCESS) {
                    return std::string();
                }
                return Utf8FromWideLossy(text);
            },
            [value](const std::string& choice) {
                const std::wstring wide = WideFromUtf8(choice);
                // The size is in bytes and includes the terminator: three characters give (3 + 1)
                // * 2 = 8.
                RegSetKeyValueW(HKEY_CURRENT_USER, kChoiceKey, value, REG_SZ, wide.c_str(),
                                static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
            }};
}

ExportChoiceStore RegistryExportChoiceStore() { return RegistryChoiceStore(L"ExportFormats"); }

// The callbacks keep references to window and exports, so both must outlive them. The stored
// choice is set first, so it applies even if the dialog is never opened.
void AddExportCommand(Win32MainWindow& window, HINSTANCE instance, ExportAfterRun& exports, ExportChoiceStore store)
{
    exports.SetChosen(ExportChoiceFromText(store.load()));
    exports.SetOnWritten([&window](const ExportsWritten& written) { ShowWritten(window.Handle(), written); });
    window.SetExportAction([&window, instance, &exports, store = std::move(store)] {
        const auto chosen = ShowExportDialog(instance, window.Handle(), exports.Chosen());
        if (!chosen) {
            return;
        }
        exports.SetChosen(*chosen);
        store.save(ExportChoiceText(exports.Chosen()));
        // Before the output is written the choice is only kept for later. Afterwards the files are
        // written now and the result shown, unless no format is chosen.
        if (exports.RunWritten() && !exports.Chosen().empty()) {
            ShowWritten(window.Handle(), exports.WriteChosen());
        }
    });
}

} // namespace tavrel
