/*
 * Turns a placement record into output files: the picture, the position CSV and the export
 * formats. The record's listed parts become rows in designator order, and each format builds its
 * files from those rows or, for machines that step a panel themselves, from a second set with the
 * array filled in. WriteExports builds and writes at once, while AddExports registers producers
 * that build everything on the first call and then hand out the bytes. Both run the formats side
 * by side, each working on its own slot of the results.
 */
#include "preview/placement_files.h"

#include "preview/placement_svg.h"
#include "base/local_time.h"
#include "base/split_work.h"
#include "version/version_info.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrel {

namespace {

PlacementRows RowsOfParts(const PlacementRecord& record, std::span<const RecordedPart> parts)
{
    PlacementRows rows;
    rows.extents = record.extents;
    rows.units = record.options.units;
    rows.rows.reserve(parts.size());
    for (const RecordedPart& part : parts) {
        const ComponentPlacement& placement = part.placement;
        if (!placement.listed) {
            continue;
        }
        rows.rows.push_back({placement.refDes, placement.type, placement.pattern, placement.filePoint,
                             placement.rotation, placement.bottom, part.measured.smt});
        // Only a part that a rule hit passes on its angle in this field; the other rows keep the
        // field's default.
        if (placement.rule >= 0) {
            rows.rows.back().angleMicro = placement.angleMicro;
        }
    }
    OrderByDesignator(rows.rows);
    return rows;
}

} // namespace

PlacementRows PlacementRowsOf(const PlacementRecord& record) { return RowsOfParts(record, record.parts); }

PlacementRows ArrayRowsOf(const PlacementRecord& record, const Panel& panel)
{
    const PanelListing listing = ListingOf(panel, true);
    // A 3x2 panel listed board-once gives one board's parts with columns 3 and rows 2; with every
    // copy listed, the rows hold all six boards and the array is 1 by 1. Without an active panel
    // the record's parts are taken as they are.
    PlacementRows rows = listing == PanelListing::BoardOnce && panel.active
                             ? RowsOfParts(record, BoardOnceParts(record))
                             : PlacementRowsOf(record);
    const MachineArray array = MachineArrayOf(panel, record.extents, listing);
    // Marks count without a panel too, so the plain rows are returned only when both are absent.
    if (!panel.active && panel.fiducials.empty()) {
        return rows;
    }
    rows.extents = array.rowsExtents;
    rows.panel.columns = array.columns;
    rows.panel.rows = array.rows;
    rows.panel.pitch = array.pitch;
    // Each mark is prepared for both sides here, because a format may write a top and a bottom
    // file from the same rows.
    for (const DbPoint mark : array.fiducials) {
        rows.panel.topMarks.push_back(FiducialOnSide(array, mark, false));
        rows.panel.bottomMarks.push_back(FiducialOnSide(array, mark, true));
    }
    return rows;
}

WriteOutcome WritePlacementPicture(const PlacementRecord& record, const std::string& path)
{
    return WriteFileAtomically(path, BuildPlacementSvg(record));
}

WriteOutcome WritePositionCsv(const PlacementRecord& record, const std::string& path)
{
    return WriteFileAtomically(path, BuildPositionCsv(PlacementRowsOf(record).rows, record.options.units));
}

ExportContext ExportContextNow(std::string_view designPath)
{
    ExportContext context;
    // The clock is read once, so that the local time and its UTC offset describe the same moment.
    const std::time_t now = std::time(nullptr);
    context.localTime = LocalTime(now);
    context.utcOffsetMinutes = UtcOffsetMinutes(now);
    context.program = std::string(kVersionInfo.productName) + " version " + std::to_string(kVersionInfo.major) + '.' +
                      std::to_string(kVersionInfo.minor) + '.' + std::to_string(kVersionInfo.revision);
    const std::size_t separator = designPath.find_last_of("\\/");
    context.designFileName =
        std::string(separator == std::string_view::npos ? designPath : designPath.substr(separator + 1));
    return context;
}

namespace {

// work(i) for every i below count, side by side on the threads split work may
// use, so that the formats share the CPUs the run may use and their writes wait
// for the disk together.
void SideBySide(std::size_t count, const std::function<void(std::size_t)>& work)
{
    // No more threads than items. Calls for different i may overlap, so `work` must write only to
    // what belongs to its own i.
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(WorkThreads(), count));
    SplitWork(
        threads, count, [&](std::size_t i, std::size_t) { work(i); }, [](SplitJob&) {});
}

// The rows every request's format takes: the record's, and for the work files
// whose machines step a panel themselves their own (the board once and the array).
class ExportRows {
public:
    ExportRows(const PlacementRecord& record, std::span<const ExportRequest> requests, const Panel& panel)
        : m_rows(PlacementRowsOf(record))
    {
        const bool panelled = panel.active || !panel.fiducials.empty();
        // The second set of rows is built only when there is a panel or a mark and some requested
        // format holds an array; otherwise For gives every format the plain rows.
        m_arrays = panelled && std::any_of(requests.begin(), requests.end(),
                                           [](const ExportRequest& request) { return request.format->holdsArray; });
        if (m_arrays) {
            m_arrayRows = ArrayRowsOf(record, panel);
        }
    }
    // Only reads, so the formats built side by side can share one ExportRows. The reference lasts
    // as long as this object.
    const PlacementRows& For(const FormatDescription& format) const
    {
        return m_arrays && format.holdsArray ? m_arrayRows : m_rows;
    }

private:
    PlacementRows m_rows;
    PlacementRows m_arrayRows;
    bool m_arrays = false;
};

} // namespace

ExportsWritten WriteExports(const PlacementRecord& record, std::span<const ExportRequest> requests,
                            const ExportContext& context, const Panel& panel)
{
    ExportsWritten written;
    // Success is the starting point: no requests, or formats that yield no files, count as
    // written.
    written.outcome.ok = true;
    if (requests.empty()) {
        return written;
    }
    const ExportRows rows(record, requests, panel);
    // Both vectors get their full size before the threads start, so that each can fill its slot
    // without the storage moving.
    written.results.resize(requests.size());
    std::vector<WriteOutcome> outcomes(requests.size());
    SideBySide(requests.size(), [&](std::size_t i) {
        ExportResult& result = written.results[i];
        result = BuildExport(*requests[i].format, rows.For(*requests[i].format), context, requests[i].path);
        outcomes[i].ok = true;
        for (ExportFile& file : result.files) {
            outcomes[i] = WriteFileAtomically(file.path, file.bytes);
            // Frees the written bytes early; the path stays for the message that lists the files.
            file.bytes = std::string();
            if (!outcomes[i].ok) {
                // Ends only this format's files; the other formats carry on.
                break;
            }
        }
    });
    // Looked through in request order, so the fault reported does not depend on which thread
    // failed first.
    for (const WriteOutcome& outcome : outcomes) {
        if (!outcome.ok) {
            written.outcome = outcome;
            break;
        }
    }
    return written;
}

void AddExports(OutputSet& outputs, std::function<const PlacementRecord&()> record,
                std::span<const ExportRequest> requests, std::string designPath, const Panel& panel,
                std::vector<ExportResult>& built)
{
    // Sized here, as the producers index into it later. They hold `built` by reference, so the
    // caller must keep it alive and leave its size alone until the output set is done.
    built.assign(requests.size(), {});
    if (requests.empty()) {
        return;
    }
    // Built once, by the first of the set's producers to run, after the walk.
    struct Shared {
        // Copies, because the producers run after this call has returned and the caller's span may
        // be gone. The formats themselves are still only pointed to and must outlive the
        // producers.
        std::vector<ExportRequest> requests;
        std::string designPath;
        Panel panel;
        // Asked for the record only when the first producer runs, since at registration the walk
        // has not filled it yet.
        std::function<const PlacementRecord&()> record;
        bool made = false;
    };
    const auto shared = std::make_shared<Shared>(
        Shared{{requests.begin(), requests.end()}, std::move(designPath), panel, std::move(record)});
    const auto build = [shared, &built] {
        // A plain flag without a lock: the producers have to run one after another.
        if (shared->made) {
            return;
        }
        shared->made = true;
        const ExportRows rows(shared->record(), shared->requests, shared->panel);
        const ExportContext context = ExportContextNow(shared->designPath);
        SideBySide(shared->requests.size(), [&](std::size_t i) {
            const ExportRequest& request = shared->requests[i];
            built[i] = BuildExport(*request.format, rows.For(*request.format), context, request.path);
        });
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // A format can have several possible paths, such as one per side, and each gets its own
        // producer. All share the single build, so later ones only look up their file.
        for (const std::string& path : ExportPaths(*requests[i].format, requests[i].path)) {
            outputs.AddOptional(path, "the " + requests[i].format->name + " file",
                                [build, &built, i, path](bool& none) -> std::optional<std::string> {
                                    build();
                                    for (ExportFile& file : built[i].files) {
                                        // Matched by path text, so ExportPaths and BuildExport
                                        // must form the same path for the same file.
                                        if (file.path == path) {
                                            // Moves the bytes out rather than copying them, while
                                            // the entry with its path stays in `built`. A producer
                                            // can therefore deliver its content only once.
                                            return std::exchange(file.bytes, std::string());
                                        }
                                    }
                                    none = true; // a side without parts
                                    return std::nullopt;
                                });
        }
    }
}

} // namespace tavrel
