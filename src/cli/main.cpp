#include "base/allocator_tuning.h"
#include "cli/cli_run.h"
#include "output/pending_temporary.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    tavrel::TuneAllocator();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Killed or interrupted while writing, the program leaves no temporary behind.
    tavrel::RemovePendingTemporaryOnSignals();
    try {
        return tavrel::RunCli(args, std::cout, std::cerr, tavrel::CliTeardown::LeaveToExit);
    } catch (const std::exception& error) {
        // Out of memory and the like: say so rather than end without a word.
        std::cerr << "tavrel-cli: " << error.what() << '\n';
        return tavrel::kCliFailure;
    }
}
