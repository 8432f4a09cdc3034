#pragma once
// The CSV position file in the column layout that assembly houses and scripts
// take from KiCad:
//
//   Ref,Val,Package,PosX,PosY,Rot,Side
//   "C1","100n","C_0603",12.70000,-3.81000,90.0000,top
//
// Texts are quoted with inner quotes doubled (commas and line breaks stay inside
// the quotes); numbers always have a point, whatever the locale. Unlike the
// insertion file, X is not negated on the bottom side and lengths are not
// rounded to hundredths: millimetres have five decimals (exact, the database
// unit is 0.00001 mm), mils four (finer than the unit, so no two points read alike).

#include "dbx/records.h"
#include "output/atomic_file.h"
#include "output/placement_rows.h"
#include "base/run_options.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

using CsvRow = PlacementRow;

inline constexpr std::string_view kCsvHeader = "Ref,Val,Package,PosX,PosY,Rot,Side";

/// A length in database units as the file writes it: "-12.34567" (mm) or
/// "1234.5650" (mil, rounded half away from zero).
std::string CsvLengthText(std::int32_t units, UnitsOption unitsOption);

/// Tenths of a degree in degrees with four decimals, as recorded (not normalised): 900 -> "90.0000".
std::string CsvRotationText(std::int32_t rotationTenths);

/// Millionths of a degree with four decimals, halves away from zero, not normalised.
std::string CsvAngleText(std::int64_t angleMicro);

/// The text in double quotes, each inner quote doubled.
std::string CsvQuoted(std::string_view text);

/// The whole file: the header, then one line per row in designator order (the
/// component table's order: stable, so equal designators keep their order).
/// Lines end in LF.
std::string BuildPositionCsv(std::vector<CsvRow> rows, UnitsOption unitsOption);

} // namespace tavrel
