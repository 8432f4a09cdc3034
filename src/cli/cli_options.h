#pragma once
// The command line of tavrel-cli:
//
//   tavrel-cli [--units mil|mm] [--origin centroid|pin1] [--grid relative|absolute]
//              [--output FILE] [--preview FILE.svg] [--csv FILE] [--export NAME=FILE]...
//              [--format-file FILE]... [--corrections [PREFIX:]FILE]...
//              [--corrections-report FILE] [--verbose]
//              [--panel CxR --panel-pitch DX,DY [--panel-expand]] [--panel-fiducial X,Y]... DESIGN
//   tavrel-cli --list-formats [--format-file FILE]...
//
// Defaults are the window's: relative grid, mils, centroid. An option's value may
// follow it as the next argument or after "=" (--units=mm); a later option
// overrides an earlier one; "--" ends the options.

#include "base/run_options.h"
#include "panel/panel.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

/// One --export NAME=FILE, its name not yet looked up (format files may add it).
struct CliExport {
    std::string name;
    std::string path;
};

struct CliOptions {
    RunOptions run;
    std::string outputPath;                   // empty: next to the design
    std::string previewPath;                  // the placement picture; empty: none
    std::string csvPath;                      // the CSV position file; empty: none
    std::vector<CliExport> exports;           // in the order given
    std::vector<std::string> formatFiles;     // --format-file, in the order given
    std::vector<std::string> correctionFiles; // --corrections, in order (a later one wins ties)
    std::string correctionsReportPath;        // which rule hit each part; empty: none
    bool verbose = false;                     // also print the "Processing ..." lines
    Panel panel;                              // --panel, --panel-pitch, --panel-fiducial, --panel-expand
    std::string designPath;
};

enum class CliAction { Run, Help, Version, ListFormats, UsageError };

struct CliParse {
    CliAction action = CliAction::UsageError;
    CliOptions options;
    std::string error; // UsageError: what is wrong, naming the argument
};

// args: the arguments after the program name.
CliParse ParseCliArguments(std::span<const std::string> args);

// On Windows a run without DESIGN reads the editor's open design through its
// dbx32.dll; elsewhere DESIGN is required.
#ifdef _WIN32
inline constexpr bool kCliDesignOptional = true;
inline constexpr std::string_view kCliUsage =
    "usage: tavrel-cli [--units mil|mm] [--origin centroid|pin1] [--grid relative|absolute] "
    "[--output FILE] [--preview FILE.svg] [--csv FILE] [--export NAME=FILE]... [--format-file FILE]... "
    "[--list-formats] [--corrections FILE]... [--corrections-report FILE] [--verbose] "
    "[--panel CxR --panel-pitch DX,DY [--panel-expand]] [--panel-fiducial X,Y]... [DESIGN]";
#else
inline constexpr bool kCliDesignOptional = false;
inline constexpr std::string_view kCliUsage =
    "usage: tavrel-cli [--units mil|mm] [--origin centroid|pin1] [--grid relative|absolute] "
    "[--output FILE] [--preview FILE.svg] [--csv FILE] [--export NAME=FILE]... [--format-file FILE]... "
    "[--list-formats] [--corrections FILE]... [--corrections-report FILE] [--verbose] "
    "[--panel CxR --panel-pitch DX,DY [--panel-expand]] [--panel-fiducial X,Y]... DESIGN";
#endif

// The --help text: the usage line and what each option does.
std::string CliHelpText();

} // namespace tavrel
