#include "base/allocator_tuning.h"
#include "cli/cli_run.h"
#include "output/pending_temporary.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    tavrel::TuneAllocator();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Killed or interrupted while writing, the program leaves no temporary behind.
    tavrel::RemovePendingTemporaryOnSignals();
    // RunCli is the edge: nothing escapes it.
    return tavrel::RunCli(args, std::cout, std::cerr, tavrel::CliTeardown::LeaveToExit);
}
