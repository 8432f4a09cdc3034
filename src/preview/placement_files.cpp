#include "preview/placement_files.h"

#include "preview/placement_svg.h"

namespace tavrel {

std::vector<CsvRow> PositionCsvRows(const PlacementRecord& record)
{
    std::vector<CsvRow> rows;
    rows.reserve(record.parts.size());
    for (const RecordedPart& part : record.parts) {
        const ComponentPlacement& placement = part.placement;
        if (!placement.listed) {
            continue;
        }
        rows.push_back({placement.refDes, placement.type, placement.pattern, placement.filePoint, placement.rotation,
                        placement.bottom});
        if (placement.rule >= 0) {
            rows.back().angleMicro = placement.angleMicro;
        }
    }
    return rows;
}

WriteOutcome WritePlacementPicture(const PlacementRecord& record, const std::string& path)
{
    return WriteFileAtomically(path, BuildPlacementSvg(record));
}

WriteOutcome WritePositionCsv(const PlacementRecord& record, const std::string& path)
{
    return WriteFileAtomically(path, BuildPositionCsv(PositionCsvRows(record), record.options.units));
}

} // namespace tavrel
