#pragma once
// Panels: C columns by R rows of the same board, stepped by a pitch. Copy
// (i, j), 0 <= i < C, 0 <= j < R, is the board moved by (i * DX, j * DY) in
// database units, exactly; its designators become REF_N with N = 1 + i + j * C
// (the bottom-left copy first, left to right, then up).
//
// The run hands over its listed parts after they are measured (and turned and
// moved by any correction): the component table (ExpandPanelTable) and the
// placement record that the picture, the CSV and the position files are made
// from (ExpandPanelRecord). Both list every copy; the machine work files whose
// machines step the copies themselves take the board once and the array
// (MachineArrayOf), unless --panel-expand asks for every copy there too.
//
// All texts a user sees about a panel, the option errors included, are made here.

#include "dbx/board_extents.h"
#include "dbx/records.h"
#include "geometry/placement_record.h"
#include "table/component_table.h"
#include "base/run_options.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct Panel {
    bool active = false; // --panel given
    int columns = 1;     // C
    int rows = 1;        // R
    DbPoint pitch{0, 0}; // (DX, DY), database units
    // --panel-fiducial marks, database units, in the rows' frame of copy 1
    // (the panel's frame). They apply without --panel too (one column).
    std::vector<DbPoint> fiducials;
    bool expand = false; // --panel-expand

    std::int64_t Copies() const { return active ? std::int64_t{columns} * rows : 1; }
};

// The option names, as the messages give them.
inline constexpr std::string_view kPanelOption = "--panel";
inline constexpr std::string_view kPanelPitchOption = "--panel-pitch";
inline constexpr std::string_view kPanelFiducialOption = "--panel-fiducial";
inline constexpr std::string_view kPanelExpandOption = "--panel-expand";

// The option values read into the panel; each answers "" or the usage error,
// naming the option. --panel takes CxR (3x2), --panel-pitch DX,DY and
// --panel-fiducial X,Y in millimetres (at most five decimals: the database
// unit), the pitch above zero, a mark of either sign.
std::string ReadPanelSize(std::string_view value, Panel& panel);
std::string ReadPanelPitch(std::string_view value, Panel& panel);
std::string ReadPanelFiducial(std::string_view value, Panel& panel);
// Once every option is read: a pitch without --panel and the other way round,
// and --panel-expand without --panel, are usage errors.
std::string PanelOptionsFault(const Panel& panel, bool pitchGiven);

// The box around every copy: the board's lower-left corner, its upper-right
// corner moved by ((C - 1) * DX, (R - 1) * DY). What the insertion file's header
// gives as the extents of a panel: the area the machine places on. Corners in
// order; without a panel, the board's in order.
BoardExtents PanelExtents(const Panel& panel, const BoardExtents& board);

// A table row of a panelled run carries its point in database units in two
// more cells after the table's columns, so that the copies are moved exactly
// and not from the rounded text. The run makes its rows with this many cells
// and adds the point with AddPanelPointCells; ExpandPanelTable takes them off.
inline constexpr int kPanelRowCellCount = kComponentColumnCount + 2;
void AddPanelPointCells(ComponentTable::Row& cells, DbPoint point);

// Checks the panel against the board and, when it fits, replaces the table's
// rows by every copy of every row (part by part, copy 1 first; the run puts
// them in designator order afterwards), X and Y written from the moved point
// as the run writes them. Answers "" or why the panel is refused (the table
// is then left as it was): a copy's designator that another row already has,
// a pitch smaller than the board in a direction with more than one copy, or a
// point of the panel outside the 32-bit range.
std::string ExpandPanelTable(const Panel& panel, const BoardExtents& board, ComponentTable& table, UnitsOption units,
                             char decimalSeparator);

// The record with every copy: the parts of copy 1 as measured, in full, then
// copies 2..C*R of each listed part with its point and box moved and no pads
// (the picture draws them as their points). Each part's `copy` says which
// copy it is; the record keeps each copy's move and the panel's marks. Call
// after the run has accepted the panel (ExpandPanelTable), so that every
// point fits. Fiducials without --panel are only recorded.
void ExpandPanelRecord(const Panel& panel, PlacementRecord& record);

// Whether a file lists every copy or the board once: every format lists every
// copy, except those whose machines hold an array themselves (a work file
// with its own array record), which list the board once unless --panel-expand.
enum class PanelListing { EveryCopy, BoardOnce };
PanelListing ListingOf(const Panel& panel, bool formatHoldsArray);

// The rows of a board-once file: the parts of copy 1 of a panelled record with
// their own designators (all parts of a record without a panel).
std::vector<RecordedPart> BoardOnceParts(const PlacementRecord& record);

// What a machine work file's array record and fiducial rows are filled with.
struct MachineArray {
    int columns = 1;     // the copies the machine steps itself: C, R for a
    int rows = 1;        // board-once file; 1, 1 when the file lists every copy
    DbPoint pitch{0, 0}; // DX, DY for a board-once file; 0, 0 otherwise
    // The extents the file's rows are measured against: the board's for a
    // board-once file, the panel's when it lists every copy.
    BoardExtents rowsExtents;
    // Around every copy: marks on the bottom side turn over about these.
    BoardExtents panelExtents;
    std::vector<DbPoint> fiducials; // as given, the panel's frame seen from the top
};
MachineArray MachineArrayOf(const Panel& panel, const BoardExtents& board, PanelListing listing);

// A mark as a side's file gives it, in the rows' frame: the top as given; the
// bottom with the panel turned over left to right, so that the panel's
// lower-left corner keeps its place (x becomes minx + maxx - x of the panel).
DbPoint FiducialOnSide(const MachineArray& array, DbPoint mark, bool bottom);

// The note the CLI prints when marks are given: which files carry them.
inline constexpr std::string_view kPanelFiducialNote =
    "Note: --panel-fiducial marks go into the yy1 and dpv work files only; the other files carry none (the "
    "picture shows them).";

} // namespace tavrel
