#pragma once
// Windows only: Dialogue, the main window, drawn natively from the shared form
// description. Like the Qt window it is a thin shell over AppCore: it forwards
// its events to the core's handlers and shows what the core asks for.

#include "app/window_port.h"

#include <windows.h>

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

class AppCore;

class Win32MainWindow final : public WindowPort {
public:
    // Creates the window hidden, its controls laid out for its monitor's DPI.
    explicit Win32MainWindow(HINSTANCE instance);
    ~Win32MainWindow() override;

    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    // The core whose handlers the window's events run. Set before StartUp.
    void AttachCore(AppCore& core) { m_core = &core; }
    // What EndProgram does with the program's exit status (non-zero after a
    // failed open or write); by default the process ends at once, removing a
    // temporary that a write in progress left (the core has closed the design
    // by then). Tests record the call instead.
    void SetEndProgram(std::function<void(int status)> endProgram) { m_endProgram = std::move(endProgram); }

    // What File > Export does (export_win32.h sets it); nothing until set.
    void SetExportAction(std::function<void()> action) { m_exportAction = std::move(action); }

    // A File menu item before Exit (Start stays item 0), with the command id
    // CommandId(name): `enabled` is asked each time the File menu opens and
    // before `chosen` runs. For File > Show Placement, which the core does not know.
    void AddFileMenuItem(std::string name, std::string_view caption, std::function<bool()> enabled,
                         std::function<void()> chosen);

    HWND Handle() const { return m_window; }
    // The control of that form name ("cmdStart"), nullptr for one without a window.
    HWND ControlWindow(std::string_view name) const;
    // The command id of a control or menu item of that form name.
    static int CommandId(std::string_view name);
    // The tooltip of DesignName, Status_0 or Status_1: the whole text where the
    // control shows it shortened, else empty.
    std::wstring ToolTipText(std::string_view name) const;

    // WindowPort
    void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) override;
    void SetCaption(std::string_view text) override;
    void SetTitleLabel(std::string_view text) override;
    void SetVersionLabel(std::string_view text) override;
    void SetAboutMenuText(std::string_view text) override;
    void SetDesignName(std::string_view text) override;
    void SetStatusLine(int index, std::string_view text) override;
    void SetTimeLabel(std::string_view text) override;
    void SetWindowPointer(Pointer pointer) override;
    void SetStatusFramePointer(Pointer pointer) override;
    void SetEnabled(Control control, bool enabled) override;
    void SetTimerRunning(bool running) override;
    void Repaint() override;
    void ShowWindow() override;
    void EndProgram() override;
    RunOptions SelectedOptions() const override;
    void ProcessEvents() override;
    void SetFocus(Control control) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // What escaped a handler: told, the temporary removed, the program ended.
    void EndOnEscapedFailure(std::exception_ptr failure);
    void CreateControls();
    void BuildMenu();
    void Layout(UINT dpi);
    void FitClientArea();
    void Paint();
    bool SetCursorFor(HWND over);
    void OnCommand(int id, int code);
    void SetText(std::string_view name, std::string_view text);
    void SetPathText(std::size_t slot, std::string_view text);
    void ShowPathText(std::size_t slot);
    bool Checked(std::string_view name) const;

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    HMENU m_menu = nullptr;
    HMENU m_fileMenu = nullptr;
    HMENU m_helpMenu = nullptr;
    std::vector<HWND> m_controls; // one per form control, nullptr where none
    HFONT m_font = nullptr;
    HFONT m_titleFont = nullptr;
    HFONT m_boldFont = nullptr;
    UINT m_dpi = 96;
    AppCore* m_core = nullptr;
    std::function<void(int status)> m_endProgram;
    std::function<void()> m_exportAction;
    struct ExtraItem {
        std::string name;
        std::function<bool()> enabled;
        std::function<void()> chosen;
    };
    static constexpr int kFirstExtraItemId = 2000;
    static std::vector<std::string>& ExtraItemNames(); // their ids, by place, for CommandId
    std::vector<ExtraItem> m_extraItems;
    // The controls whose texts may be paths: shown shortened in the middle
    // where they do not fit, the whole text kept for the tooltip.
    static constexpr std::array<std::string_view, 3> kPathControls{"DesignName", "Status_0", "Status_1"};
    std::array<std::wstring, 3> m_pathTexts;
    HWND m_toolTip = nullptr;
    // The control that had the keyboard focus when another window (a message
    // box, Export, About) took it: it gets it back on return, as in a dialog.
    HWND m_lastFocus = nullptr;
    Pointer m_windowPointer = Pointer::Default;
    Pointer m_statusPointer = Pointer::Default;
};

} // namespace tavrel
