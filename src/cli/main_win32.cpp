// tavrel-cli on Windows: the arguments arrive as UTF-16 and go on in the system
// code page, the form in which a path travels in the design records.
#include "base/win32_text.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"

#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::cerr << "tavrel-cli: cannot read the command line: " << tavrel::SystemErrorText(GetLastError()) << '\n';
        return tavrel::kCliFailure;
    }
    std::vector<std::string> args;
    std::vector<std::size_t> unrepresentable;
    for (int i = 1; i < count; ++i) {
        auto narrow = tavrel::CodePageFromWide(wide[i]);
        if (!narrow) {
            unrepresentable.push_back(args.size());
            narrow = tavrel::CodePageFromWideLossy(wide[i]);
        }
        args.push_back(std::move(*narrow));
    }
    LocalFree(wide);

    if (!unrepresentable.empty()) {
        // A path changed on the way would name another file, and the design's
        // path must fit the design information record: refuse before anything runs.
        const tavrel::CliParse parse = tavrel::ParseCliArguments(args);
        for (const std::size_t index : unrepresentable) {
            const std::string& shown = args[index];
            if (parse.action == tavrel::CliAction::Run && shown == parse.options.designPath) {
                std::cerr << "tavrel-cli: the design path '" << shown << "' has characters that the system code page ("
                          << GetACP() << ") cannot represent, so it cannot be put into the design records. "
                          << "Rename the file or its folder; nothing written\n";
            } else {
                std::cerr << "tavrel-cli: the argument '" << shown << "' has characters that the system code page ("
                          << GetACP() << ") cannot represent; nothing written\n";
            }
        }
        return tavrel::kCliFailure;
    }
    // RunCli is the edge: nothing escapes it.
    return tavrel::RunCli(args, std::cout, std::cerr, tavrel::CliTeardown::LeaveToExit);
}
