#include "cli/console_port.h"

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
    // The title is the product name, which a console user knows already.
    m_err << text << '\n';
    if (!detail.empty()) {
        m_err << detail << '\n';
    }
    m_err.flush();
}

void ConsolePort::SetStatusLine(int index, std::string_view text)
{
    // Each line the core sets is news (two parts may share a designator), so
    // nothing is held back as a repeat.
    if (index < 0 || index > 1 || (!m_verbose && text.starts_with("Processing "))) {
        return;
    }
    m_out << text << '\n';
}

} // namespace tavrel
