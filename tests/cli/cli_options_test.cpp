/*
 * Feeds ParseCliArguments a table of argument lists, none with a program name in front, and
 * compares each result with the row's expectation. The action is compared for each row. The parsed
 * options count only where a run is expected, while the other rows check whether an error text is
 * present.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

TEST(ParseCliArguments, ValuesDefaultsAndTheEndOfOptions)
{
    // A run of {} is a default RunOptions, so such rows follow that struct's own defaults. For
    // Help, Version and UsageError rows, run, output, verbose and design are never compared.
    struct Row {
        const char* what;
        std::vector<std::string> args;
        CliAction action;
        RunOptions run;
        std::string output;
        bool verbose;
        std::string design;
    } const rows[] = {
        {"defaults are the window's", {"board.json"}, CliAction::Run, {}, "", false, "board.json"},
        {"separate and joined values, the later one wins",
         {"--units", "mm", "--units=mil", "--origin", "pin1", "--grid=absolute", "--output", "x.ins", "--verbose",
          "b.json"},
         CliAction::Run,
         {GridOption::Absolute, UnitsOption::Mils, OriginOption::Pin1},
         "x.ins",
         true,
         "b.json"},
        {"after -- a name that looks like an option is the design",
         {"--", "--units"},
         CliAction::Run,
         {},
         "",
         false,
         "--units"},
        {"a lone - is a name", {"-"}, CliAction::Run, {}, "", false, "-"},
        {"--help wins over what follows", {"--help", "--bogus"}, CliAction::Help, {}, "", false, ""},
        {"-h is --help", {"board.json", "-h"}, CliAction::Help, {}, "", false, "board.json"},
        {"--version", {"--version"}, CliAction::Version, {}, "", false, ""},
        {"an empty output name", {"--output=", "b.json"}, CliAction::UsageError, {}, "", false, ""},
        {"a single-dash option is unknown", {"-v", "b.json"}, CliAction::UsageError, {}, "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CliParse parse = ParseCliArguments(row.args);
        EXPECT_EQ(parse.action, row.action) << parse.error;
        if (row.action != CliAction::Run) {
            // The text must be there exactly for a usage error: Help and Version have to leave it
            // empty.
            EXPECT_EQ(parse.error.empty(), row.action != CliAction::UsageError);
            continue;
        }
        EXPECT_EQ(parse.options.run.grid, row.run.grid);
        // With "--units mm" followed by "--units=mil" this must be Mils; after "--", "--units"
        // must leave the default.
        EXPECT_EQ(parse.options.run.units, row.run.units);
        EXPECT_EQ(parse.options.run.origin, row.run.origin);
        EXPECT_EQ(parse.options.outputPath, row.output);
        EXPECT_EQ(parse.options.verbose, row.verbose);
        EXPECT_EQ(parse.options.designPath, row.design);
    }
}

} // namespace
} // namespace tavrel
