#pragma once
// The component table: the hand-over from the component scan to the insertion
// file writer. A table of text cells; row 0 is the header, rows 1..n hold one
// listed component each, in the columns of ComponentColumn.
//
// Cells are stored and returned exactly as given; the table checks nothing.

#include "table/refdes_order.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

// The header row's text, the titles separated by "|" (never read back).
inline constexpr std::string_view kComponentTableHeader =
    "RefDes|Type          |X                 |Y                |Rotation|SMT Flag|Top Flag|Pattern                 ";

// The table's columns in their order. The run fills them and the writer reads
// them; each names its column here only.
enum class ComponentColumn : int { RefDes, Type, X, Y, Rotation, SmtFlag, TopFlag, Pattern };

inline constexpr int kComponentColumnCount = static_cast<int>(ComponentColumn::Pattern) + 1;

// The column's index: the place of its cell in a row and of its title in the header.
constexpr int ColumnIndex(ComponentColumn column) { return static_cast<int>(column); }

class ComponentTable {
public:
    // The header row only: kComponentTableHeader split at its "|" into the eight
    // titles, without the spaces that only widen a column ("RefDes", "Type", ...).
    ComponentTable();

    // The number of cells a row gets from now on. Rows appended earlier keep theirs.
    void SetColumnCount(int count);
    int ColumnCount() const { return m_columnCount; }

    // A new last row from one text: the cells in column order, separated by TAB
    // (code 9). Missing cells are empty; cells past the column count are dropped,
    // as the row has no column for them (JoinRowCells keeps a row from having any).
    void AppendRow(std::string_view tabSeparatedCells);

    // A row of the table: its cells in column order.
    using Row = std::vector<std::string>;

    // The same row from its cells, moved in: what AppendRow(JoinRowCells(cells))
    // stores, without joining the cells only to split them again.
    void AppendRowCells(Row cells);

    // A row as the table keeps it, made from its cells as AppendRowCells
    // would, for a table whose column count is columnCount: rows made apart
    // (on other threads), for OrderRun.
    static Row MakeRow(Row cells, int columnCount);

    // n + 1: the data rows and the header row.
    int RowCount() const { return static_cast<int>(m_rows.size()); }

    // The text of a cell; an empty text for a row or column outside the table.
    const std::string& CellText(int row, int column) const;
    const std::string& CellText(int row, ComponentColumn column) const { return CellText(row, ColumnIndex(column)); }

    // Puts rows 1..n in designator order (column 0, CompareRefDes semantics); the
    // header stays first. Stable: a row moves after another only when
    // CompareRefDes would answer 1, so rows with equal keys keep their append
    // order. Each row's key is computed once: O(n log n) comparisons of keys.
    // progress, when given, is called every few thousand comparisons, so that a
    // window can handle its events meanwhile; once it answers false it is not
    // called again (the ordering itself still completes).
    void OrderRows(const std::function<bool()>& progress = {});

    // Rows put in designator order by themselves, each with its key and its
    // place: a run that OrderRun makes apart (on another thread), for
    // AppendOrderedRuns. A row's place is where it stands among all the rows
    // of all the runs in the order they were made (the design's order).
    struct OrderedRun {
        std::vector<Row> rows;
        std::vector<RefDesKey> keys;     // keys[i] is that of rows[i]
        std::vector<std::size_t> places; // places[i] is that of rows[i]
    };
    // rows, with their places in rising order, in the order OrderRows would
    // give them (stable).
    static OrderedRun OrderRun(std::vector<Row> rows, std::vector<std::size_t> places);

    // Appends the rows of every run, merged into designator order, after the
    // rows the table holds: for runs whose rows together hold every place
    // once, what appending them all in the order of their places and then
    // OrderRows would give, in a few comparisons per row; the runs may share
    // out the places in any way. progress as for OrderRows.
    void AppendOrderedRuns(std::span<OrderedRun> runs, const std::function<bool()>& progress = {});

private:
    int m_columnCount = kComponentColumnCount;
    std::vector<std::vector<std::string>> m_rows;
};

// The row text for AppendRow. A TAB inside a cell (a design text may hold one)
// would shift every later cell, so it becomes a space here.
std::string JoinRowCells(std::span<const std::string> cells);

// A rotation in tenths of a degree as the table shows it: a space (zero or
// positive) or "-" (negative), then the magnitude in degrees in its shortest
// plain form, "." as the point whatever the regional settings and no "0" before
// it: 900 -> " 90", 455 -> " 45.5", 0 -> " 0", 5 -> " .5", -5 -> "-.5".
std::string RotationText(std::int32_t rotationTenths);

} // namespace tavrel
