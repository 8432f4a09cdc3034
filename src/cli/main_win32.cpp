// tavrel-cli on Windows: the arguments arrive as UTF-16 and go on as UTF-8, the
// program's texts. What it writes goes to a console as UTF-16, which shows
// every letter whatever the console's code page, and to a pipe or file as
// UTF-8, its bytes as on every system.
#include "base/win32_text.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// A console's stream: UTF-8 in, whole lines (or what a flush asks for) out
// through WriteConsoleW; a character cut by the flush waits for its rest.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : m_console(console) {}

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char byte = traits_type::to_char_type(c);
            xsputn(&byte, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        m_pending.append(text, static_cast<std::size_t>(count));
        if (std::memchr(text, '\n', static_cast<std::size_t>(count)) != nullptr) {
            Flush();
        }
        return count;
    }
    int sync() override
    {
        Flush();
        return 0;
    }

private:
    void Flush()
    {
        // Back over the continuation bytes to the last sequence's lead byte.
        std::size_t end = m_pending.size();
        std::size_t lead = end;
        while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(m_pending[lead - 1]) & 0xC0) == 0x80) {
            --lead;
        }
        if (lead > 0) {
            const auto byte = static_cast<unsigned char>(m_pending[lead - 1]);
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (byte >= 0xC0 && end - (lead - 1) < length) {
                end = lead - 1;
            }
        }
        const std::wstring wide = tavrel::WideFromUtf8(std::string_view(m_pending).substr(0, end));
        DWORD written = 0;
        WriteConsoleW(m_console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        m_pending.erase(0, end);
    }

    HANDLE m_console;
    std::string m_pending;
};

// Sends `stream` through a ConsoleBuffer when `handle` is a console. The
// buffer is never freed: the streams are flushed at exit, after main.
void WideWhereConsole(std::ostream& stream, DWORD handle)
{
    const HANDLE console = GetStdHandle(handle);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && console != nullptr && GetConsoleMode(console, &mode)) {
        stream.flush();
        stream.rdbuf(new ConsoleBuffer(console));
    }
}

} // namespace

int main()
{
    WideWhereConsole(std::cout, STD_OUTPUT_HANDLE);
    WideWhereConsole(std::cerr, STD_ERROR_HANDLE);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::cerr << "tavrel-cli: cannot read the command line: " << tavrel::SystemErrorText(GetLastError()) << '\n';
        return tavrel::kCliFailure;
    }
    std::vector<std::string> args;
    std::vector<std::size_t> unrepresentable;
    for (int i = 1; i < count; ++i) {
        auto narrow = tavrel::Utf8FromWide(wide[i]);
        if (!narrow) {
            unrepresentable.push_back(args.size());
            narrow = tavrel::Utf8FromWideLossy(wide[i]);
        }
        args.push_back(std::move(*narrow));
    }
    LocalFree(wide);

    if (!unrepresentable.empty()) {
        // A path changed on the way would name another file: refuse before
        // anything runs.
        const tavrel::CliParse parse = tavrel::ParseCliArguments(args);
        for (const std::size_t index : unrepresentable) {
            const std::string& shown = args[index];
            if (parse.action == tavrel::CliAction::Run && shown == parse.options.designPath) {
                std::cerr << "tavrel-cli: the design path '" << shown
                          << "' holds a lone UTF-16 surrogate, which no text of the program can carry. "
                          << "Rename the file or its folder; nothing written\n";
            } else {
                std::cerr
                    << "tavrel-cli: the argument '" << shown
                    << "' holds a lone UTF-16 surrogate, which no text of the program can carry; nothing written\n";
            }
        }
        return tavrel::kCliFailure;
    }
    // RunCli is the edge: nothing escapes it.
    return tavrel::RunCli(args, std::cout, std::cerr, tavrel::CliTeardown::LeaveToExit);
}
