#pragma once
// tavrel-cli from its arguments to its exit status, through the same start-up
// and run as the window, so that tests can run it in-process.

#include "dbx/dbx_service.h"

#include <ostream>
#include <span>
#include <string>

namespace tavrel {

inline constexpr int kCliSuccess = 0;
// The design could not be opened, named no design file, or the insertion file
// could not be written.
inline constexpr int kCliFailure = 1;
inline constexpr int kCliUsageError = 2;

// What becomes of the design and the component table when a run ends.
enum class CliTeardown {
    Free,        // freed before RunCli returns (tests run many in one process)
    LeaveToExit, // left for the process's end: a large design is hundreds of
                 // thousands of blocks, and freeing them one by one is a
                 // noticeable part of the run that nobody waits for
};

// args: the arguments after the program name.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           CliTeardown teardown = CliTeardown::Free);

// The same run with its design served by `source` rather than by the library
// the design path chooses (the path still names the design in messages and
// outputs), behind the same edge: tests reach a run through the test library.
int RunCliWith(DbxService& source, std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace tavrel
