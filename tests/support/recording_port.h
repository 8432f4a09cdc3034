#pragma once
// A window port for tests that writes every request of the core, and every
// design-library call made since the previous request, into one log, so that a
// test sees the order of both together.

#include "app/window_port.h"
#include "support/recording_library.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::test {

std::string_view ControlName(Control control);

class RecordingPort : public WindowPort {
public:
    // library may be null; when given, its call log is merged into the port's.
    explicit RecordingPort(RecordingLibrary* library);

    void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) override;
    void SetCaption(std::string_view text) override { Record("Caption(" + std::string(text) + ")"); }
    void SetTitleLabel(std::string_view text) override { Record("TitleLabel(" + std::string(text) + ")"); }
    void SetVersionLabel(std::string_view text) override { Record("VersionLabel(" + std::string(text) + ")"); }
    void SetAboutMenuText(std::string_view text) override { Record("AboutMenu(" + std::string(text) + ")"); }
    void SetDesignName(std::string_view text) override { Record("DesignName(" + std::string(text) + ")"); }
    void SetStatusLine(int index, std::string_view text) override;
    void SetTimeLabel(std::string_view text) override;
    void SetWindowPointer(Pointer pointer) override;
    void SetStatusFramePointer(Pointer pointer) override;
    void SetEnabled(Control control, bool enabled) override;
    void SetTimerRunning(bool running) override { Record(running ? "Timer(on)" : "Timer(off)"); }
    void Repaint() override { Record("Repaint"); }
    void ShowWindow() override { Record("ShowWindow"); }
    void EndProgram() override
    {
        Record("EndProgram");
        if (onEndProgram) {
            onEndProgram();
        }
    }
    RunOptions SelectedOptions() const override { return options; }
    void ProcessEvents() override;
    void SetFocus(Control control) override { Record("Focus(" + std::string(ControlName(control)) + ")"); }

    // The log so far, with the library calls made since the last request.
    const std::vector<std::string>& Log();
    // The entries from index `from` on.
    std::vector<std::string> LogFrom(std::size_t from);
    // Only the entries that begin with prefix.
    std::vector<std::string> Only(std::string_view prefix);
    std::size_t Size() { return Log().size(); }

    RunOptions options;
    // Called from ProcessEvents, after it is logged: the events a window would handle.
    std::function<void()> onProcessEvents;
    // Called when the program would end (after the record).
    std::function<void()> onEndProgram;
    std::string statusLine[2];
    std::string timeLabel;
    bool enabled[8] = {true, true, true, true, true, true, true, true};

private:
    void Drain();
    void Record(std::string entry);

    RecordingLibrary* m_library;
    std::size_t m_seenCalls = 0;
    std::vector<std::string> m_log;
};

} // namespace tavrel::test
