#pragma once
// The window port of the command line: the status lines go to standard output
// as they change, what the window would show in a message box goes to standard
// error as one line per fault, and everything that only a window has
// (captions, pointers, the timer, enabled states) is dropped.

#include "app/window_port.h"

#include <ostream>

namespace tavrel {

class ConsolePort final : public WindowPort {
public:
    // verbose: also print the "Processing ..." line of every part, the status
    // lines that repeat a fault, and the library's status above its fault.
    ConsolePort(std::ostream& out, std::ostream& err, RunOptions options, bool verbose);

    void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) override;
    void SetStatusLine(int index, std::string_view text) override;
    void SetCaption(std::string_view) override {}
    void SetTitleLabel(std::string_view) override {}
    void SetVersionLabel(std::string_view) override {}
    void SetAboutMenuText(std::string_view) override {}
    void SetDesignName(std::string_view) override {}
    void SetTimeLabel(std::string_view) override {}
    void SetWindowPointer(Pointer) override {}
    void SetStatusFramePointer(Pointer) override {}
    void SetEnabled(Control, bool) override {}
    void SetTimerRunning(bool) override {}
    void Repaint() override {}
    void ShowWindow() override {}
    // The caller ends the process once the core returns; this only notes it.
    void EndProgram() override { m_ended = true; }
    RunOptions SelectedOptions() const override { return m_options; }

    bool Ended() const { return m_ended; }

    // The front end's own word on a failed run ("nothing written"): printed
    // only when no message has told the fault already, so that each fault is
    // one line.
    void ReportFailure(std::string_view text);

private:
    std::ostream& m_out;
    std::ostream& m_err;
    RunOptions m_options;
    bool m_verbose;
    bool m_ended = false;
    bool m_faultShown = false;
};

// The prefix of every line the program writes to standard error.
inline constexpr std::string_view kCliMessagePrefix = "tavrel-cli: ";

} // namespace tavrel
