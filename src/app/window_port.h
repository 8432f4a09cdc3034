#pragma once
// The window as the start-up and run logic sees it. The Qt main window
// implements it, the command line implements it with the console, and tests
// implement it with a recording fake. The core decides what the window shows and
// when; the port only puts it on the screen. The About dialog is the window's
// own business: the Help menu does not pass through the core (app/app_core.h).

#include "base/user_messages.h"
#include "base/run_options.h"

#include <string_view>

namespace tavrel {

// Controls whose enabled state the core sets. The run disables and enables the
// six option buttons in the order in which they are listed here.
enum class Control {
    Start,     // cmdStart
    FileStart, // File menu item 0
    OptGridAbs,
    OptGridRel,
    OptOrgCent,
    OptOrgComp,
    OptUnitsMils,
    OptUnitsMm,
};

// The window toolkit's pointer codes.
enum class Pointer { Default = 0, Hourglass = 11 };

// ShowMessage (from UserMessages) is a modal box with an OK button: it returns
// when the user has closed it.
class WindowPort : public UserMessages {
public:
    virtual void SetCaption(std::string_view text) = 0;               // the window title
    virtual void SetTitleLabel(std::string_view text) = 0;            // lblTitre
    virtual void SetVersionLabel(std::string_view text) = 0;          // lblVersion
    virtual void SetAboutMenuText(std::string_view text) = 0;         // Help menu item 0, "&About Tavrel..."
    virtual void SetDesignName(std::string_view text) = 0;            // the DesignName text box
    virtual void SetStatusLine(int index, std::string_view text) = 0; // Status(0), Status(1)
    virtual void SetTimeLabel(std::string_view text) = 0;             // lblTime
    virtual void SetWindowPointer(Pointer pointer) = 0;
    virtual void SetStatusFramePointer(Pointer pointer) = 0; // the Status frame
    virtual void SetEnabled(Control control, bool enabled) = 0;
    // Timer1: while running, the window calls AppCore::TimerTick every 1000 ms.
    virtual void SetTimerRunning(bool running) = 0;
    virtual void Repaint() = 0;
    // Shows the window centred on the screen with the keyboard focus on Start.
    virtual void ShowWindow() = 0;
    // Ends the process: no further event of any window runs. A port that cannot
    // end the process at once (a test fake) returns; the core then does nothing more.
    virtual void EndProgram() = 0;
    // The three option pairs as the user has set them.
    virtual RunOptions SelectedOptions() const = 0;
    // Lets the window handle its pending events between components, so that it
    // stays responsive and Exit works in the middle of a run (also while the
    // table is ordered and the file written). The handlers that run here may
    // call back into the core (ShutDown, TimerTick, the mouse moves).
    virtual void ProcessEvents() {}
    // Gives the keyboard focus to a control, with the focus mark shown as after
    // a Tab, so that the user sees where a key press goes.
    virtual void SetFocus(Control control) { (void)control; }
};

} // namespace tavrel
