/*
 * Turns the program's arguments into one CliParse: an action with the options gathered, or the
 * text of a usage error. ParseCliArguments walks the arguments once from left to right, filling
 * the options as it goes, and stops at the first fault, at --help or at --version. The small
 * readers before it map a value to an enum and leave the wording of a fault to it. Rules that span
 * several options wait until the walk is over, so they hold for any order on the command line.
 */
#include "cli/cli_options.h"

#include "cli/export_texts.h"

#include <optional>

namespace tavrel {
namespace {

// Like ReadOrigin and ReadGrid below, matches the whole value exactly, case included: "mm" is
// taken, "MM" gives nothing and becomes a usage error in the caller.
std::optional<UnitsOption> ReadUnits(std::string_view value)
{
    if (value == "mil") {
        return UnitsOption::Mils;
    }
    if (value == "mm") {
        return UnitsOption::Millimetres;
    }
    return std::nullopt;
}

std::optional<OriginOption> ReadOrigin(std::string_view value)
{
    if (value == "centroid") {
        return OriginOption::Centroid;
    }
    if (value == "pin1") {
        return OriginOption::Pin1;
    }
    return std::nullopt;
}

std::optional<GridOption> ReadGrid(std::string_view value)
{
    if (value == "relative") {
        return GridOption::Relative;
    }
    if (value == "absolute") {
        return GridOption::Absolute;
    }
    return std::nullopt;
}

// Starts from a fresh CliParse, so the options read before the fault are dropped and the caller
// gets the error text alone.
CliParse UsageError(std::string error)
{
    CliParse parse;
    parse.action = CliAction::UsageError;
    parse.error = std::move(error);
    return parse;
}

} // namespace

// Options with a single value are overwritten when given again, while exports, format files and
// correction files are appended in order. A new option with a value needs its name in the list of
// known names, a branch of its own below it, and its lines in the help text.
CliParse ParseCliArguments(std::span<const std::string> args)
{
    CliParse parse;
    parse.action = CliAction::Run;
    bool haveDesign = false;
    bool optionsEnded = false;
    bool listFormats = false;
    bool panelPitchGiven = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are too short to be options and count as the design.
        // After "--" everything does, so "-- -board.json" names a design that begins with a dash.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            if (haveDesign) {
                return UsageError("more than one design given: '" + parse.options.designPath + "' and '" + arg + "'");
            }
            parse.options.designPath = arg;
            haveDesign = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once: later arguments are not looked at, so a fault behind --help goes
        // unreported, while one before it has already ended the walk.
        if (arg == "--help" || arg == "-h") {
            parse.action = CliAction::Help;
            return parse;
        }
        if (arg == "--version") {
            parse.action = CliAction::Version;
            return parse;
        }
        if (arg == "--verbose") {
            parse.options.verbose = true;
            continue;
        }
        // Only noted here, unlike --help, because a --format-file further on must still be
        // gathered before the formats are listed.
        if (arg == "--list-formats") {
            listFormats = true;
            continue;
        }
        if (arg == kPanelExpandOption) {
            parse.options.panel.expand = true;
            continue;
        }

        // The options that take a value.
        const std::size_t equals = arg.find('=');
        // Without "=" the position is npos and substr takes the whole argument. The options
        // without a value were compared in full above, so "--verbose=1" gets this far and is
        // refused as unknown.
        const std::string name = arg.substr(0, equals);
        // Checked before a value is fetched, so that a misspelt last option is reported as unknown
        // and not as lacking a value.
        if (name != "--units" && name != "--origin" && name != "--grid" && name != "--output" && name != "--preview" &&
            name != "--csv" && name != "--export" && name != "--format-file" && name != "--corrections" &&
            name != "--corrections-report" && name != kPanelOption && name != kPanelPitchOption &&
            name != kPanelFiducialOption) {
            return UsageError("unknown option '" + arg + "'");
        }
        std::string value;
        if (equals != std::string::npos) {
            // Cuts at the first "=" only: "--export=csv=out.txt" gives the name "--export" and the
            // value "csv=out.txt". "--output=" gives an empty value and does not reach for the
            // next argument.
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The increment consumes the next argument, so the loop does not read it again as an
            // option or a design. It is taken whatever it begins with.
            value = args[++i];
        } else {
            return UsageError("option '" + name + "' needs a value");
        }

        if (name == kPanelOption || name == kPanelPitchOption || name == kPanelFiducialOption) {
            // A mark's value may begin with "-": it is the value, taken as given.
            const std::string fault = name == kPanelOption        ? ReadPanelSize(value, parse.options.panel)
                                      : name == kPanelPitchOption ? ReadPanelPitch(value, parse.options.panel)
                                                                  : ReadPanelFiducial(value, parse.options.panel);
            // The panel readers return an empty text for success, and store what they read in the
            // panel passed to them.
            if (!fault.empty()) {
                return UsageError(fault);
            }
            // Once set it stays set, whatever panel options follow; PanelOptionsFault needs it
            // after the loop.
            panelPitchGiven = panelPitchGiven || name == kPanelPitchOption;
        } else if (name == "--output") {
            if (value.empty()) {
                return UsageError("option '--output' needs a file name");
            }
            parse.options.outputPath = value;
        } else if (name == "--export") {
            // The first "=" splits name from file, so "a=b=c" is the format "a" and the file
            // "b=c". An empty name, a missing "=" and an empty file are all refused; whether the
            // format exists is not asked here.
            const std::size_t split = value.find('=');
            if (split == 0 || split == std::string::npos || split + 1 == value.size()) {
                return UsageError(export_texts::NeedsNameAndFile(value));
            }
            parse.options.exports.push_back({value.substr(0, split), value.substr(split + 1)});
        } else if (name == "--format-file") {
            if (value.empty()) {
                return UsageError("option '--format-file' needs a file name");
            }
            parse.options.formatFiles.push_back(value);
        } else if (name == "--preview" || name == "--csv") {
            if (value.empty()) {
                return UsageError("option '" + name + "' needs a file name");
            }
            (name == "--preview" ? parse.options.previewPath : parse.options.csvPath) = value;
        } else if (name == "--corrections" || name == "--corrections-report") {
            if (value.empty()) {
                return UsageError("option '" + name + "' needs a file name");
            }
            if (name == "--corrections") {
                parse.options.correctionFiles.push_back(value);
            } else {
                parse.options.correctionsReportPath = value;
            }
        } else if (name == "--units") {
            const auto units = ReadUnits(value);
            if (!units) {
                return UsageError("invalid value '" + value + "' for --units (mil or mm)");
            }
            parse.options.run.units = *units;
        } else if (name == "--origin") {
            const auto origin = ReadOrigin(value);
            if (!origin) {
                return UsageError("invalid value '" + value + "' for --origin (centroid or pin1)");
            }
            parse.options.run.origin = *origin;
        } else {
            // Only --grid can reach this branch, because the list of known names let nothing else
            // through. A name added there without a branch above would be read as a grid.
            const auto grid = ReadGrid(value);
            if (!grid) {
                return UsageError("invalid value '" + value + "' for --grid (relative or absolute)");
            }
            parse.options.run.grid = *grid;
        }
    }
    // Comes before the checks below, so listing the formats needs no design and is not refused for
    // an incomplete set of panel or correction options. Bad values were still refused in the loop.
    if (listFormats) {
        parse.action = CliAction::ListFormats;
        return parse;
    }
    // Asked after the loop because the report may be named before the corrections it belongs to.
    if (!parse.options.correctionsReportPath.empty() && parse.options.correctionFiles.empty()) {
        return UsageError("option '--corrections-report' needs --corrections");
    }
    if (const std::string fault = PanelOptionsFault(parse.options.panel, panelPitchGiven); !fault.empty()) {
        return UsageError(fault);
    }
    // Where the design is optional the run goes on with an empty designPath.
    if (!haveDesign && !kCliDesignOptional) {
        return UsageError("no design given");
    }
    return parse;
}

// Joins the usage line, the description and the option table. The sentence on running without
// DESIGN is put in only where kCliDesignOptional is true, so the help agrees with what the parser
// accepts. The defaults named here are plain text and must be kept in step with RunOptions by
// hand.
std::string CliHelpText()
{
    return std::string(kCliUsage) +
           "\n"
           "\n" +
           "Writes the automatic-insertion file of a PCB design (a KiCad board, an\n"
           "IPC-2581 design or a Tavrel JSON design): next to the design, named after\n"
           "it with the extension INS, unless --output names another file.\n" +
           std::string(kCliDesignOptional ? "Without DESIGN it reads the design open in the PCB editor through\n"
                                            "the editor's dbx32.dll (found in the program's folder first).\n"
                                          : "") +
           "\n"
           "  --units mil|mm               coordinate units (default: mil)\n"
           "  --origin centroid|pin1       reference point of a part: the centre of its\n"
           "                               outline and pads, or its pad 1 (default: centroid)\n"
           "  --grid relative|absolute     measure from the design's origin point, or\n"
           "                               from its zero point (default: relative)\n"
           "  --output FILE                write the insertion file to FILE\n"
           "  --preview FILE.svg           also write a picture of the placements (SVG)\n"
           "  --csv FILE                   also write the placements as a KiCad-style CSV\n"
           "                               position file (Ref,Val,Package,PosX,PosY,Rot,Side)\n"
           "  --export NAME=FILE           also write FILE in the format NAME (repeatable);\n"
           "                               a format of one file per side writes FILE with\n"
           "                               -top / -bottom before its extension\n"
           "  --format-file FILE           add the formats that FILE describes (repeatable)\n"
           "  --list-formats               print the formats, one a line, and exit\n"
           "  --corrections [PREFIX:]FILE  turn and move parts by the rules of FILE before\n"
           "                               every output is written (repeatable; a later\n"
           "                               file wins ties); PREFIX jlckicadtools,\n"
           "                               fabrication-toolkit or kikit reads that table\n"
           "  --corrections-report FILE    also write which rule hit each part (CSV)\n"
           "  --panel CxR                  a panel of C columns by R rows of the board: every\n"
           "                               copy in every file, its designators REF_1..REF_N\n"
           "                               (N = C*R, from the bottom-left copy, across, then up)\n"
           "  --panel-pitch DX,DY          the step from one copy to the next, in mm\n"
           "  --panel-fiducial X,Y         a panel mark, in mm in the first copy's frame\n"
           "                               (repeatable; for the machine work files)\n"
           "  --panel-expand               list every copy also in the work files whose\n"
           "                               machines step the copies themselves\n"
           "  --verbose                    also print a line for every part\n"
           "  --help                       print this help and exit\n"
           "  --version                    print the version and exit\n"
           "\n"
           "Exit status: 0 when the files are written, 1 when the design cannot be opened\n"
           "or a file cannot be written, 2 for a usage error.\n";
}

} // namespace tavrel
