#include "cli/cli_run.h"

#include "app/app_core.h"
#include "cli/cli_options.h"
#include "cli/console_port.h"
#include "cli/design_source.h"
#include "cli/export_texts.h"
#include "output/format_file.h"
#include "output/regional.h"
#include "preview/placement_files.h"
#include "version/version_info.h"

#include <chrono>
#include <memory>
#include <filesystem>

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

// A run's design and table once the program is about to end (LeaveToExit): held
// by a pointer that stays reachable, so that leak checkers see nothing lost.
struct Leftovers {
    std::unique_ptr<DbxService> source;
    std::unique_ptr<AppCore> core;
};
// Volatile, so that the one store to it is kept however the run is inlined.
const Leftovers* volatile g_leftovers = nullptr;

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
    if (!options.designPath.empty()) {
        inputs.push_back(options.designPath);
    }
    const auto claim = [&](const std::string& path, const std::string& what) {
        const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
        // No output replaces an input: the design or a format file.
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

int Run(const CliOptions& options, const std::vector<ExportRequest>& exports, std::ostream& out, std::ostream& err,
        CliTeardown teardown)
{
    std::string sourceError;
    std::unique_ptr<DbxService> source = OpenDesignSource(options.designPath, sourceError);
    if (!source) {
        err << "tavrel-cli: " << sourceError << "\n"
            << "tavrel-cli: nothing written\n";
        return kCliFailure;
    }
    DbxService& library = *source;
    // Messages name the design file, or the editor's design when none was given.
    const std::string designName =
        options.designPath.empty() && kCliDesignOptional ? "(the design open in the editor)" : options.designPath;
    ConsolePort port(out, err, options.run, options.verbose);
    AppCoreSettings settings;
    settings.regional = SystemRegionalSettings();
    settings.outputPath = options.outputPath;
    // No window to draw. --verbose prints every part's line, in walk order, so
    // each part is shown as it is walked (on the calling thread); otherwise the
    // per-part lines are not printed and the walk may be split over the CPUs.
    if (options.verbose) {
        settings.statusInterval = std::chrono::milliseconds(0);
    }
    PlacementRecorder placements;
    const bool extras = !options.previewPath.empty() || !options.csvPath.empty() || !exports.empty();
    if (extras) {
        settings.observer = &placements;
    }
    auto owned = std::make_unique<AppCore>(port, library, settings);
    AppCore& core = *owned;

    // Reading a large board takes seconds before the run's first line: say so.
    std::error_code noSize;
    const std::uintmax_t size = std::filesystem::file_size(options.designPath, noSize);
    if (!noSize && size >= kLargeDesignBytes) {
        out << "Reading " << options.designPath << "..." << std::endl;
    }
    switch (core.StartUp()) {
    case StartUpResult::Ready: break;
    case StartUpResult::OpenFailed:
        err << "tavrel-cli: cannot open the design '" << designName << "'; nothing written\n";
        return kCliFailure;
    case StartUpResult::NoDesign:
    case StartUpResult::NotStarted:
        err << "tavrel-cli: '" << designName << "' names no design file; nothing written\n";
        return kCliFailure;
    }

    const RunResult result = core.StartRun();
    core.ShutDown();
    out.flush();
    if (result.outcome != RunOutcome::Completed) {
        err << "tavrel-cli: the run failed; no insertion file written\n";
        return kCliFailure;
    }
    for (const auto& [path, write] :
         {std::pair{options.previewPath, &WritePlacementPicture}, std::pair{options.csvPath, &WritePositionCsv}}) {
        if (path.empty()) {
            continue;
        }
        const WriteOutcome written = write(placements.Record(), path);
        if (!written.ok) {
            err << "tavrel-cli: " << written.error << '\n';
            return kCliFailure;
        }
    }
    const ExportsWritten written = WriteExports(placements.Record(), exports, ExportContextNow(options.designPath));
    if (!written.outcome.ok) {
        err << "tavrel-cli: " << written.outcome.error << '\n';
        return kCliFailure;
    }
    for (std::size_t i = 0; i < exports.size(); ++i) {
        const std::string& name = exports[i].format->name;
        const ExportResult& files = written.results[i];
        for (const ExportFile& file : files.files) {
            out << export_texts::Written(name, file.path) << '\n';
        }
        for (const std::string& side : files.sidesWithoutRows) {
            out << export_texts::SideWithoutParts(name, side, SideFilePath(exports[i].path, side == "bottom")) << '\n';
        }
        if (files.throughHoleLeftOut > 0) {
            out << export_texts::ThroughHoleLeftOut(name, files.throughHoleLeftOut) << '\n';
        }
    }
    out << SummaryLine(result.sections) << '\n';
    out.flush();
    if (!out) {
        // A script that reads the report must not take a lost one for success.
        err << "tavrel-cli: cannot write to standard output\n";
        return kCliFailure;
    }
    if (teardown == CliTeardown::LeaveToExit) {
        g_leftovers = new Leftovers{std::move(source), std::move(owned)};
    }
    return kCliSuccess;
}

} // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, CliTeardown teardown)
{
    const CliParse parse = ParseCliArguments(args);
    switch (parse.action) {
    case CliAction::Help: out << CliHelpText(); return kCliSuccess;
    case CliAction::Version:
        out << kVersionInfo.productName << ' ' << kVersionInfo.major << '.' << kVersionInfo.minor << '.'
            << kVersionInfo.revision << '\n';
        return kCliSuccess;
    case CliAction::UsageError:
        err << "tavrel-cli: " << parse.error << '\n' << kCliUsage << '\n' << "Try 'tavrel-cli --help' for more.\n";
        return kCliUsageError;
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
        err << "tavrel-cli: " << error << '\n' << kCliUsage << '\n' << "Try 'tavrel-cli --help' for more.\n";
        return kCliUsageError;
    }
    return Run(parse.options, exports, out, err, teardown);
}

} // namespace tavrel
