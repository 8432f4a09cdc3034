#pragma once
// The files made from a run's PlacementRecord after the run: the placement
// picture and the CSV position file, each written whole or not at all.

#include "geometry/placement_record.h"
#include "output/atomic_file.h"
#include "output/csv_file.h"

#include <string>
#include <vector>

namespace tavrel {

/// The listed parts as CSV rows, in walk order (BuildPositionCsv orders them).
std::vector<CsvRow> PositionCsvRows(const PlacementRecord& record);

WriteOutcome WritePlacementPicture(const PlacementRecord& record, const std::string& path);
WriteOutcome WritePositionCsv(const PlacementRecord& record, const std::string& path);

} // namespace tavrel
