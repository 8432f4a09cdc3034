#pragma once
// The corrections report: which rule hit each listed part, and the footprints
// of the parts that no rule hit.
//
//   Designator,Footprint,Value,Side,Rule,Pattern,Rotation,DX,DY
//   U1,SOIC-8,LM358,top,rules.csv:4,^SOIC-,270,0,0
//   C1,C_0603,100n,top,,,0,0,0
//
//   Footprint without rule,Parts
//   C_0603,1
//
// One row per listed part, in the CSV position file's order. Rule is the
// file as given (without its prefix) and the line, counted from 1 with the
// header; Rotation, DX, DY the rule's own numbers as its table gives them.
// Then an empty line and one row per footprint with a part that no rule hit,
// with the number of such parts, ordered by footprint text. UTF-8, LF; a field
// holding a comma, a quote or a line break is quoted, its quotes doubled.

#include "geometry/placement_record.h"
#include "output/atomic_file.h"

#include <string>

namespace tavrel {

std::string BuildCorrectionsReport(const PlacementRecord& record);
WriteOutcome WriteCorrectionsReport(const PlacementRecord& record, const std::string& path);

} // namespace tavrel
