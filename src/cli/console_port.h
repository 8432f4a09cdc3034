#pragma once
// The window port of the command line: the status lines go to standard output
// as they change, what the window would show in a message box goes to standard
// error, and everything that only a window has (captions, pointers, the timer,
// enabled states) is dropped.

#include "app/window_port.h"

#include <ostream>

namespace tavrel {

class ConsolePort final : public WindowPort {
public:
    // verbose: also print the "Processing ..." line of every part.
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

private:
    std::ostream& m_out;
    std::ostream& m_err;
    RunOptions m_options;
    bool m_verbose;
    bool m_ended = false;
};

} // namespace tavrel
