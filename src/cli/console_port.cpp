#include "cli/console_port.h"

namespace tavrel {

ConsolePort::ConsolePort(std::ostream& out, std::ostream& err, RunOptions options, bool verbose)
    : m_out(out), m_err(err), m_options(options), m_verbose(verbose)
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
    if (index < 0 || index > 1 || m_lines[index] == text) {
        return;
    }
    m_lines[index] = text;
    if (!m_verbose && text.starts_with("Processing ")) {
        return;
    }
    m_out << text << '\n';
}

} // namespace tavrel
