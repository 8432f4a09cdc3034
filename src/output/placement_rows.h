#pragma once
// The rows every position file and machine work file is made from: one listed
// part each, in designator order, with the board's extents in the same frame.
// Each format applies its own units, origin, bottom and rotation rules to them;
// nothing here is adjusted for any one reader.

#include "dbx/board_extents.h"
#include "dbx/records.h"
#include "base/run_options.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

struct PlacementRow {
    std::string ref;                 // the designator, as the table holds it
    std::string value;               // the component type
    std::string package;             // the pattern name
    DbPoint position{0, 0};          // database units, already measured from the run's origin
    std::int32_t rotationTenths = 0; // as recorded, counter-clockwise seen from the top
    bool bottom = false;
    bool smt = true; // as the insertion file's sections put the part
    // A corrected angle in millionths of a degree, finer than tenths; when set
    // the formats write it in place of rotationTenths.
    std::optional<std::int64_t> angleMicro{};
};

// What a work file whose machine steps a panel's copies itself (yy1's panel
// row, dpv's array table) writes of the panel: the copies it steps, the pitch
// and the panel's marks. One board and no marks without a panel.
struct MachinePanel {
    int columns = 1;
    int rows = 1;
    DbPoint pitch{0, 0}; // database units
    // The marks in the rows' frame as each side's file gives them: the bottom
    // turned over left to right with the whole panel.
    std::vector<DbPoint> topMarks;
    std::vector<DbPoint> bottomMarks;
};

struct PlacementRows {
    std::vector<PlacementRow> rows;
    BoardExtents extents;                  // in the rows' frame, corners in either order
    UnitsOption units = UnitsOption::Mils; // the run's --units (the CSV layout follows them)
    MachinePanel panel;                    // for the formats that hold an array (holdsArray)
};

/// The places of the rows in designator order, as the component table orders
/// its rows (stable, so equal designators keep their order).
std::vector<std::size_t> DesignatorOrder(const std::vector<PlacementRow>& rows);

/// Into designator order, as the component table orders its rows (stable, so
/// equal designators keep their order).
void OrderByDesignator(std::vector<PlacementRow>& rows);

} // namespace tavrel
