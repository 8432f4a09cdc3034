#include "preview/placement_files.h"

#include "preview/placement_svg.h"
#include "base/local_time.h"
#include "version/version_info.h"

#include <ctime>

namespace tavrel {

PlacementRows PlacementRowsOf(const PlacementRecord& record)
{
    PlacementRows rows;
    rows.extents = record.extents;
    rows.units = record.options.units;
    rows.rows.reserve(record.parts.size());
    for (const RecordedPart& part : record.parts) {
        const ComponentPlacement& placement = part.placement;
        if (!placement.listed) {
            continue;
        }
        rows.rows.push_back({placement.refDes, placement.type, placement.pattern, placement.filePoint,
                             placement.rotation, placement.bottom, part.measured.smt});
    }
    OrderByDesignator(rows.rows);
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

ExportsWritten WriteExports(const PlacementRecord& record, std::span<const ExportRequest> requests,
                            const ExportContext& context)
{
    ExportsWritten written;
    written.outcome.ok = true;
    if (requests.empty()) {
        return written;
    }
    const PlacementRows rows = PlacementRowsOf(record);
    for (const ExportRequest& request : requests) {
        written.results.push_back(BuildExport(*request.format, rows, context, request.path));
    }
    for (ExportResult& result : written.results) {
        for (ExportFile& file : result.files) {
            written.outcome = WriteFileAtomically(file.path, file.bytes);
            if (!written.outcome.ok) {
                return written;
            }
            file.bytes = std::string();
        }
    }
    return written;
}

} // namespace tavrel
