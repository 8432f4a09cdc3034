/*
 * Builds one ordered log out of window requests and design-library calls. A request passes through
 * Record, which first drains the library calls made since the previous drain, so they stand before
 * the request that followed them. The readers drain as well, so calls made after the last request
 * are not missed.
 */
#include "support/recording_port.h"

namespace tavrel::test {

std::string_view ControlName(Control control)
{
    switch (control) {
    case Control::Start: return "Start";
    case Control::FileStart: return "FileStart";
    case Control::OptGridAbs: return "OptGridAbs";
    case Control::OptGridRel: return "OptGridRel";
    case Control::OptOrgCent: return "OptOrgCent";
    case Control::OptOrgComp: return "OptOrgComp";
    case Control::OptUnitsMils: return "OptUnitsMils";
    case Control::OptUnitsMm: return "OptUnitsMm";
    }
    return "?";
}

RecordingPort::RecordingPort(RecordingLibrary* library) : m_library(library) {}

void RecordingPort::Drain()
{
    if (m_library == nullptr) {
        return;
    }
    const auto& calls = m_library->CallLog();
    // The position outlives the call, so a library call is copied once: with 3 seen and 5 logged,
    // only entries 3 and 4 are added. Arguments and status are left behind.
    for (; m_seenCalls < calls.size(); ++m_seenCalls) {
        m_log.emplace_back(DbxOpName(calls[m_seenCalls].op));
    }
}

void RecordingPort::Record(std::string entry)
{
    Drain();
    m_log.push_back(std::move(entry));
}

void RecordingPort::ShowMessage(std::string_view title, std::string_view text, std::string_view detail)
{
    Record("Message(" + std::string(title) + "|" + std::string(text) + "|" + std::string(detail) + ")");
}

void RecordingPort::SetStatusLine(int index, std::string_view text)
{
    Record("Status" + std::to_string(index) + "(" + std::string(text) + ")");
    // Only two lines are kept as state; a request for another index is still logged.
    if (index == 0 || index == 1) {
        statusLine[index] = text;
    }
}

void RecordingPort::SetTimeLabel(std::string_view text)
{
    timeLabel = text;
    Record("TimeLabel(" + std::string(text) + ")");
}

void RecordingPort::SetWindowPointer(Pointer pointer)
{
    Record("WindowPointer(" + std::to_string(static_cast<int>(pointer)) + ")");
}

void RecordingPort::SetStatusFramePointer(Pointer pointer)
{
    Record("FramePointer(" + std::to_string(static_cast<int>(pointer)) + ")");
}

void RecordingPort::SetEnabled(Control control, bool on)
{
    // The control's value is the index, so it must stay within 0 to 7, the size of the array.
    enabled[static_cast<int>(control)] = on;
    Record("Enabled(" + std::string(ControlName(control)) + "," + (on ? "1" : "0") + ")");
}

void RecordingPort::ProcessEvents()
{
    Record("ProcessEvents");
    // Calling an empty std::function would throw, so a test may leave the hook unset.
    if (onProcessEvents) {
        onProcessEvents();
    }
}

const std::vector<std::string>& RecordingPort::Log()
{
    Drain();
    return m_log;
}

std::vector<std::string> RecordingPort::LogFrom(std::size_t from)
{
    const auto& log = Log();
    // A start at or past the end gives an empty list; with 5 entries, 3 gives the last two.
    return from < log.size() ? std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end())
                             : std::vector<std::string>{};
}

std::vector<std::string> RecordingPort::Only(std::string_view prefix)
{
    std::vector<std::string> entries;
    for (const std::string& entry : Log()) {
        if (entry.starts_with(prefix)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

} // namespace tavrel::test
