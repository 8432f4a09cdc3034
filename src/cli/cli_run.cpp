#include "cli/cli_run.h"

#include "app/app_core.h"
#include "app/escaped_failure.h"
#include "base/utf8_path.h"
#include "cli/cli_options.h"
#include "cli/console_port.h"
#include "cli/design_source.h"
#include "design/design_library.h"
#include "cli/export_texts.h"
#include "output/format_file.h"
#include "output/regional.h"
#include "output/output_set.h"
#include "preview/corrections_report.h"
#include "preview/placement_files.h"
#include "preview/placement_svg.h"
#include "version/version_info.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tavrel {
namespace {

// From this size on the read takes long enough (a second or more) to be announced.
constexpr std::uintmax_t kLargeDesignBytes = std::uintmax_t{32} << 20;

std::string SummaryLine(const SectionCounts& counts)
{
    const int all = counts.throughTop + counts.throughBottom + counts.smtTop + counts.smtBottom;
    return "Parts: " + std::to_string(counts.throughTop) + " through-hole top, " +
           std::to_string(counts.throughBottom) + " through-hole bottom, " + std::to_string(counts.smtTop) +
           " SMT top, " + std::to_string(counts.smtBottom) + " SMT bottom (" + std::to_string(all) + " in all)";
}

// What the design file held but our library did not serve as components; none
// for the editor's library, which serves what it holds.
std::vector<LeftOutPart> LeftOutParts(const DbxService& source)
{
    const auto* library = dynamic_cast<const DesignLibrary*>(&source);
    return library != nullptr ? library->LeftOut() : std::vector<LeftOutPart>{};
}

const char* LeftOutReasonText(LeftOutReason reason)
{
    return reason == LeftOutReason::NothingToPlace
               ? "nothing to place"
               : "not to be placed (do not populate, or kept out of position files)";
}

// The summary's word on the footprints left out, one line per reason; with
// verbose, each one by name.
void PrintLeftOut(const std::vector<LeftOutPart>& parts, bool verbose, std::ostream& out)
{
    for (const LeftOutReason reason : {LeftOutReason::NothingToPlace, LeftOutReason::NotForPlacement}) {
        std::string names;
        int count = 0;
        for (const LeftOutPart& part : parts) {
            if (part.reason == reason) {
                ++count;
                names += ' ';
                names += part.refDes.empty() ? "(no designator)" : part.refDes;
            }
        }
        if (count > 0) {
            out << "Left out: " << count << (count == 1 ? " footprint, " : " footprints, ") << LeftOutReasonText(reason)
                << (verbose ? ":" + names : std::string()) << '\n';
        }
    }
}

// A run's design and table once the program is about to end (LeaveToExit): held
// by a pointer that stays reachable, so that leak checkers see nothing lost.
// Volatile: a pointer that nothing reads is otherwise never stored by an
// optimising build, and the leftovers then count as leaked.
struct Leftovers {
    std::unique_ptr<DbxService> source;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<CorrectionSet> corrections;
};
const Leftovers* volatile g_leftovers = nullptr;

std::string CorrectionsLine(const CorrectionCounts& counts, const std::vector<std::string>& files)
{
    std::string line = "Corrections: " + std::to_string(counts.corrected) +
                       (counts.corrected == 1 ? " part corrected, " : " parts corrected, ") +
                       std::to_string(counts.unmatchedFootprints) +
                       (counts.unmatchedFootprints == 1 ? " footprint" : " footprints") + " matched no rule (";
    for (std::size_t i = 0; i < files.size(); ++i) {
        line += (i > 0 ? ", " : "") + files[i];
    }
    return line + ")";
}

// The built-in formats and those of the --format-file files, in that order.
struct KnownFormats {
    std::vector<FormatDescription> formats;
    std::string error;
};

KnownFormats ReadFormats(const CliOptions& options)
{
    KnownFormats known;
    known.formats.assign(BuiltInFormats().begin(), BuiltInFormats().end());
    for (const std::string& path : options.formatFiles) {
        FormatFileRead read = ReadFormatFile(path, known.formats);
        if (!read.error.empty()) {
            known.error = read.error;
            return known;
        }
        known.formats.insert(known.formats.end(), read.formats.begin(), read.formats.end());
    }
    return known;
}

// The --export requests with their formats, or the usage error that refuses
// them: an unknown name, two outputs to one file, an output over the design.
std::vector<ExportRequest> ResolveExports(const CliOptions& options, const std::vector<FormatDescription>& formats,
                                          std::string& error)
{
    std::vector<ExportRequest> requests;
    std::vector<std::pair<std::filesystem::path, std::string>> targets; // each file, and what writes it
    std::vector<std::string> inputs = options.formatFiles;
    inputs.insert(inputs.end(), options.correctionFiles.begin(), options.correctionFiles.end());
    if (!options.designPath.empty()) {
        inputs.push_back(options.designPath);
    }
    const auto claim = [&](const std::string& path, const std::string& what) {
        const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
        // No output replaces an input: the design, a format file or a rules file.
        for (const std::string& input : inputs) {
            if (normal == std::filesystem::path(input).lexically_normal()) {
                error = export_texts::ReplacesAnInput(what, input);
                return false;
            }
        }
        for (const auto& [other, otherWhat] : targets) {
            if (other == normal) {
                error = export_texts::SameFile(path, otherWhat, what);
                return false;
            }
        }
        targets.emplace_back(normal, what);
        return true;
    };
    for (const auto& [path, what] :
         {std::pair{options.outputPath, std::string("--output")},
          std::pair{options.previewPath, std::string("--preview")}, std::pair{options.csvPath, std::string("--csv")}}) {
        if (!path.empty() && !claim(path, what)) {
            return {};
        }
    }
    for (const CliExport& wanted : options.exports) {
        const FormatDescription* format = FindFormat(formats, wanted.name);
        if (format == nullptr) {
            error = export_texts::UnknownFormat(wanted.name);
            return {};
        }
        for (const std::string& path : ExportPaths(*format, wanted.path)) {
            if (!claim(path, "--export " + wanted.name + "=" + wanted.path)) {
                return {};
            }
        }
        requests.push_back({format, wanted.path});
    }
    return requests;
}

// given: the library that serves the run, or null for the design path's own.
int Run(const CliOptions& options, const std::vector<ExportRequest>& exports, std::ostream& out, std::ostream& err,
        CliTeardown teardown, DbxService* given)
{
    const auto started = std::chrono::steady_clock::now();
    // A bad rules file refuses the run before anything is read or written.
    std::unique_ptr<CorrectionSet> corrections;
    if (!options.correctionFiles.empty()) {
        std::string rulesError;
        corrections = CorrectionSet::Load(options.correctionFiles, rulesError);
        if (!corrections) {
            err << kCliMessagePrefix << rulesError << "; nothing written\n";
            return kCliFailure;
        }
    }
    std::unique_ptr<DbxService> source;
    if (given == nullptr) {
        std::string sourceError;
        source = OpenDesignSource(options.designPath, sourceError);
        if (!source) {
            err << kCliMessagePrefix << sourceError << "; nothing written\n";
            return kCliFailure;
        }
    }
    DbxService& library = given != nullptr ? *given : *source;
    // Messages name the design file, or the editor's design when none was given.
    const std::string designName =
        options.designPath.empty() && kCliDesignOptional ? "(the design open in the editor)" : options.designPath;
    ConsolePort port(out, err, options.run, options.verbose);
    AppCoreSettings settings;
    settings.regional = SystemRegionalSettings();
    settings.outputPath = options.outputPath;
    settings.panel = options.panel;
    // No window to draw. --verbose prints every part's line, in walk order, so
    // each part is shown as it is walked (on the calling thread); otherwise the
    // per-part lines are not printed and the walk may be split over the CPUs.
    if (options.verbose) {
        settings.statusInterval = std::chrono::milliseconds(0);
    }
    settings.corrections = corrections.get();
    PlacementRecorder placements;
    const bool extras = !options.previewPath.empty() || !options.csvPath.empty() ||
                        !options.correctionsReportPath.empty() || !exports.empty();
    if (extras) {
        settings.observer = &placements;
    }
    // Every file of the run: the core adds the design and the insertion file,
    // and writes them all or none.
    OutputSet outputs;
    settings.outputs = &outputs;
    auto owned = std::make_unique<AppCore>(port, library, settings);
    AppCore& core = *owned;
    if (!options.designPath.empty()) {
        outputs.AddInput(options.designPath, "the design");
    }
    // The set makes its files in the order they are added. The corrections
    // report has a row per part of the board, not per panel copy: it is made
    // first, before the record gets the copies that every other file lists.
    if (!options.correctionsReportPath.empty()) {
        outputs.Add(options.correctionsReportPath, "the corrections report",
                    [&] { return BuildCorrectionsReport(placements.Record()); });
    }
    bool expanded = false;
    const std::function<const PlacementRecord&()> panelled = [&]() -> const PlacementRecord& {
        PlacementRecord& record = placements.Record();
        if (!expanded) {
            ExpandPanelRecord(options.panel, record);
            // The picture names its insertion file, which the record learns only after the write.
            record.insertionPath = core.InsertionPath();
            expanded = true;
        }
        return record;
    };
    if (!options.previewPath.empty()) {
        outputs.Add(options.previewPath, "the placement picture", [&] { return BuildPlacementSvg(panelled()); });
    }
    if (!options.csvPath.empty()) {
        outputs.Add(options.csvPath, "the CSV file", [&] {
            const PlacementRecord& record = panelled();
            return BuildPositionCsv(PlacementRowsOf(record).rows, record.options.units);
        });
    }
    for (const std::string& rules : options.correctionFiles) {
        outputs.AddInput(rules, "the rules file");
    }
    std::vector<ExportResult> exported;
    AddExports(outputs, panelled, exports, options.designPath, options.panel, exported);

    // Reading a large board takes seconds before the run's first line: say so.
    std::error_code noSize;
    const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(options.designPath), noSize);
    if (!noSize && size >= kLargeDesignBytes) {
        out << "Reading " << options.designPath << "..." << std::endl;
    }
    switch (core.StartUp()) {
    case StartUpResult::Ready: break;
    case StartUpResult::OpenFailed:
        port.ReportFailure("cannot open the design '" + designName + "'; nothing written");
        return kCliFailure;
    case StartUpResult::OutputClash: return kCliUsageError; // the core has named both files
    case StartUpResult::NoDesign:
    case StartUpResult::NotStarted:
        port.ReportFailure("'" + designName + "' names no design file; nothing written");
        return kCliFailure;
    }

    const RunResult result = core.StartRun();
    core.ShutDown();
    out.flush();
    if (result.outcome != RunOutcome::Completed) {
        port.ReportFailure("the run failed; no insertion file written");
        return kCliFailure;
    }
    if (!options.panel.fiducials.empty()) {
        out << kPanelFiducialNote << '\n';
    }
    if (options.verbose) {
        for (const auto& [path, saved] : {std::pair{options.previewPath, "Placement picture saved as "},
                                          std::pair{options.csvPath, "Position file saved as "},
                                          std::pair{options.correctionsReportPath, "Corrections report saved as "}}) {
            if (!path.empty()) {
                out << saved << path << '\n';
            }
        }
    }
    for (std::size_t i = 0; i < exports.size(); ++i) {
        const std::string& name = exports[i].format->name;
        const ExportResult& files = exported[i];
        if (options.verbose) {
            for (const ExportFile& file : files.files) {
                out << export_texts::Written(name, file.path) << '\n';
            }
        }
        for (const std::string& side : files.sidesWithoutRows) {
            out << export_texts::SideWithoutParts(name, side, SideFilePath(exports[i].path, side == "bottom")) << '\n';
        }
        if (files.throughHoleLeftOut > 0) {
            out << export_texts::ThroughHoleLeftOut(name, files.throughHoleLeftOut) << '\n';
        }
    }
    out << SummaryLine(result.sections) << '\n';
    PrintLeftOut(LeftOutParts(library), options.verbose, out);
    if (result.corrections.applied) {
        out << CorrectionsLine(result.corrections, options.correctionFiles) << '\n';
    }
    if (const int runOn = result.sections.runOnRows; runOn > 0) {
        // The file's rule keeps a long text whole; a machine that reads fixed
        // columns misreads such a row.
        err << kCliMessagePrefix << "warning: " << runOn << (runOn == 1 ? " row has" : " rows have")
            << " a designator or type longer than its column; the rest of "
            << (runOn == 1 ? "that row is" : "each such row is") << " on the next line of the file\n";
    }
    if (options.verbose) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", took.count());
        out << "Time: " << seconds << " s\n";
    }
    out.flush();
    if (!out) {
        // A script that reads the report must not take a lost one for success.
        port.ReportFailure("cannot write to standard output");
        return kCliFailure;
    }
    if (teardown == CliTeardown::LeaveToExit) {
        g_leftovers = new Leftovers{std::move(source), std::move(owned), std::move(corrections)};
    }
    return kCliSuccess;
}

// A command line refused: the fault, the usage and where to read more.
int UsageError(const std::string& fault, std::ostream& err)
{
    err << kCliMessagePrefix << fault << '\n' << kCliUsage << '\n' << "Try 'tavrel-cli --help' for more.\n";
    return kCliUsageError;
}

int ParseAndRun(std::span<const std::string> args, std::ostream& out, std::ostream& err, CliTeardown teardown,
                DbxService* given, std::string& designPath)
{
    const CliParse parse = ParseCliArguments(args);
    switch (parse.action) {
    case CliAction::Help: out << CliHelpText(); return kCliSuccess;
    case CliAction::Version:
        out << kVersionInfo.productName << ' ' << kVersionInfo.major << '.' << kVersionInfo.minor << '.'
            << kVersionInfo.revision << '\n';
        return kCliSuccess;
    case CliAction::UsageError: return UsageError(parse.error, err);
    case CliAction::ListFormats:
    case CliAction::Run: break;
    }
    const KnownFormats known = ReadFormats(parse.options);
    if (!known.error.empty()) {
        err << "tavrel-cli: " << known.error << '\n' << "tavrel-cli: nothing written\n";
        return kCliUsageError;
    }
    if (parse.action == CliAction::ListFormats) {
        for (const FormatDescription& format : known.formats) {
            out << format.name << "  " << format.description << '\n';
        }
        return kCliSuccess;
    }
    std::string error;
    const std::vector<ExportRequest> exports = ResolveExports(parse.options, known.formats, error);
    if (!error.empty()) {
        return UsageError(error, err);
    }
    designPath = parse.options.designPath;
    return Run(parse.options, exports, out, err, teardown, given);
}

// The edge: what the run cannot mend (out of memory and the like) ends it here.
int RunAtTheEdge(std::span<const std::string> args, std::ostream& out, std::ostream& err, CliTeardown teardown,
                 DbxService* given)
{
    std::string designPath;
    try {
        return ParseAndRun(args, out, err, teardown, given, designPath);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            err << "tavrel-cli: " << EscapedFailureText(failure, designPath) << '\n';
        } catch (...) {
            // No memory even for the message: the same words without a new string.
            err << "tavrel-cli: Not enough memory to finish the run on " << designPath
                << "; the insertion file was not written.\n";
        }
        return kEscapedFailureStatus;
    }
}

} // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, CliTeardown teardown)
{
    return RunAtTheEdge(args, out, err, teardown, nullptr);
}

int RunCliWith(DbxService& source, std::span<const std::string> args, std::ostream& out, std::ostream& err)
{
    return RunAtTheEdge(args, out, err, CliTeardown::Free, &source);
}

} // namespace tavrel