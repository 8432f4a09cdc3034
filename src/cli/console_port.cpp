#include "cli/console_port.h"

#include "app/app_core.h"

namespace tavrel {

ConsolePort::ConsolePort(std::ostream& out, std::ostream& err, RunOptions options, bool verbose)
    : m_out(out),
      m_err(err),
      m_options(options),
      m_verbose(verbose)
{
}

void ConsolePort::ShowMessage(std::string_view, std::string_view text, std::string_view detail)
{
    // The title is the product name, which a console user knows already. The
    // detail names the file, the place and the fault; the text above it is
    // the window's general word ("DBX - Unable to open file").
    if (m_verbose && !detail.empty()) {
        m_err << kCliMessagePrefix << text << '\n';
    }
    m_err << kCliMessagePrefix << (detail.empty() ? text : detail) << '\n';
    m_err.flush();
    m_faultShown = true;
}

void ConsolePort::ReportFailure(std::string_view text)
{
    if (!m_faultShown) {
        m_err << kCliMessagePrefix << text << '\n';
        m_err.flush();
    }
    m_faultShown = true;
}

void ConsolePort::SetStatusLine(int index, std::string_view text)
{
    // Each line the core sets is news (two parts may share a designator), so
    // nothing is held back as a repeat; but a failed write is told once, on
    // standard error.
    if (index < 0 || index > 1) {
        return;
    }
    if (!m_verbose &&
        (text.starts_with("Processing ") || text.starts_with(kNotSavedStatus) || text == kRunFailedStatus)) {
        return;
    }
    m_out << text << '\n';
}

} // namespace tavrel
