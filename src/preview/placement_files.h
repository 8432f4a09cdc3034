#pragma once
// The files made from a run's PlacementRecord after the run: the placement
// picture and the CSV position file, each written whole or not at all.

#include "geometry/placement_record.h"
#include "output/atomic_file.h"
#include "output/csv_file.h"
#include "output/export_format.h"
#include "panel/panel.h"
#include "output/output_set.h"

#include <functional>
#include <span>
#include <string_view>

#include <string>
#include <vector>

namespace tavrel {

/// The listed parts as the rows every position file is made from, in
/// designator order, with the board's extents. The one place the record
/// becomes rows: whatever adjusts the rows for every file does it here.
PlacementRows PlacementRowsOf(const PlacementRecord& record);

/// The rows of the formats whose machines hold an array (holdsArray): with a
/// panel the board once (its own designators) and the array, or with
/// --panel-expand every copy measured against the panel's extents; and the
/// panel's marks on each side. Without a panel and marks, PlacementRowsOf's.
PlacementRows ArrayRowsOf(const PlacementRecord& record, const Panel& panel);

WriteOutcome WritePlacementPicture(const PlacementRecord& record, const std::string& path);
WriteOutcome WritePositionCsv(const PlacementRecord& record, const std::string& path);

/// One --export (or a format checked in the window): a format and the FILE it is written to.
struct ExportRequest {
    const FormatDescription* format = nullptr;
    std::string path;
};

struct ExportsWritten {
    WriteOutcome outcome;              // the first failed write, or ok
    std::vector<ExportResult> results; // one a request, in order (bytes dropped once written)
};

/// The context of files made now: the local time, the program, the design's file name.
ExportContext ExportContextNow(std::string_view designPath);

/// Builds every request's files from the one set of rows and writes them, each
/// whole or not at all, the requests side by side on the usable CPUs. A request
/// stops at its first file that cannot be written; the outcome is the first
/// failed request's (in the requests' order), the others' files are written.
ExportsWritten WriteExports(const PlacementRecord& record, std::span<const ExportRequest> requests,
                            const ExportContext& context, const Panel& panel = {});

/// Every request's files as outputs of the run's set, checked and committed
/// with its other files, all or none. The first of them to be made builds
/// every request's files from the record as the run left it (the requests
/// side by side on the usable CPUs; the context taken then); `built` gets one
/// result a request, each file's bytes handed to the set. `record` gives the
/// record then (a panel's copies in it); it and `built` outlive the commit.
void AddExports(OutputSet& outputs, std::function<const PlacementRecord&()> record,
                std::span<const ExportRequest> requests, std::string designPath, const Panel& panel,
                std::vector<ExportResult>& built);

} // namespace tavrel
