/*
 * Turns the panel options into a grid of board copies and applies that grid to the component
 * table, the placement record and the array data of machine formats. The option readers fill a
 * Panel and return an empty string, or a message when they refuse; PanelOptionsFault then judges
 * the combination. CopyMove gives a copy's offset from a 0-based index, while CopyName takes the
 * 1-based number, so callers pass index + 1. ExpandPanelTable needs the points that
 * AddPanelPointCells put in the rows, and BoardOnceParts undoes what ExpandPanelRecord did to the
 * board's own parts.
 */
#include "panel/panel.h"

#include "base/exact_decimal.h"
#include "base/text_helpers.h"
#include "output/coord_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

namespace tavrel {
namespace {

constexpr int kMmDecimals = 5; // the database unit is 0.00001 mm
// Both limits are held as 64-bit values, so sums and products can be compared with them before
// anything is narrowed.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// A millimetre text, "-12.5", "0.00001", "3", to database units; nullopt for
// anything else, for more decimals than the unit holds, and outside int32.
std::optional<std::int32_t> ReadMm(std::string_view text)
{
    const DecimalParts parts = SplitDecimal(text);
    const std::string_view whole = parts.whole;
    std::string_view fraction = parts.fraction;
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    const auto allDigits = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(), IsAsciiDigit); // an empty part is allowed
    };
    if (!allDigits(whole) || !allDigits(fraction)) {
        return std::nullopt;
    }
    // Zeros past the fifth decimal change nothing and are dropped: "1.2500000" is read as 1.25000,
    // while "0.000001" still has six decimals and is refused.
    while (fraction.size() > kMmDecimals && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    if (fraction.size() > kMmDecimals) {
        return std::nullopt;
    }
    std::int64_t units = 0;
    for (const char c : whole) {
        units = units * 10 + (c - '0');
        if (units > kInt32Max * 10) {
            return std::nullopt; // far out of range already: stop before it overflows
        }
    }
    units = WithFractionDigits(units, fraction, kMmDecimals);
    units = parts.negative ? -units : units;
    if (units > kInt32Max || units < -kInt32Max) {
        return std::nullopt; // a mark is mirrored: its negation must fit too
    }
    return static_cast<std::int32_t>(units);
}

// Database units as the shortest exact millimetre text: 2540000 -> "25.4".
std::string MmText(std::int64_t units) { return ExactDecimalText(units, kMmDecimals); }

// "A,B": the two texts around the one comma.
std::optional<std::pair<std::string_view, std::string_view>> SplitPair(std::string_view value, char separator)
{
    const std::size_t at = value.find(separator);
    // No separator and more than one are both refused, so "1,2,3" is not read as a pair. Either
    // half may still be empty; that is left to the reader of the halves.
    if (at == std::string_view::npos || value.find(separator, at + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{value.substr(0, at), value.substr(at + 1)};
}

// A whole number of 1 or more, written plainly. The conversion must use up the entire text, so "3
// " and "2x1" fail, as do "03", "0", "-2" and a number too large for int.
std::optional<int> ReadCount(std::string_view text)
{
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '0' || count < 1) {
        return std::nullopt;
    }
    return count;
}

// Either number may be zero or negative here; ReadPanelPitch adds its own limit, while a mark may
// lie on any side of the origin.
std::optional<std::pair<std::int32_t, std::int32_t>> ReadMmPair(std::string_view value)
{
    const auto texts = SplitPair(value, ',');
    if (!texts) {
        return std::nullopt;
    }
    const auto first = ReadMm(texts->first);
    const auto second = ReadMm(texts->second);
    if (!first || !second) {
        return std::nullopt;
    }
    return std::pair{*first, *second};
}

std::string InvalidValue(std::string_view value, std::string_view option, std::string_view form)
{
    return "invalid value '" + std::string(value) + "' for " + std::string(option) + " (" + std::string(form) + ")";
}

// The options as given, for the messages that refuse the panel.
std::string PanelSizeArgument(const Panel& panel)
{
    return std::string(kPanelOption) + ' ' + std::to_string(panel.columns) + 'x' + std::to_string(panel.rows);
}

// The text is rebuilt from the stored units, so a pitch typed as "52.50,30" appears in messages as
// "52.5,30".
std::string PanelPitchArgument(const Panel& panel)
{
    return std::string(kPanelPitchOption) + ' ' + MmText(panel.pitch.x) + ',' + MmText(panel.pitch.y);
}

// A value past the int32 range sticks at its end rather than wrap (only
// the design coordinates of a picture can get there: the rows are checked).
std::int32_t Clamped(std::int64_t value) { return static_cast<std::int32_t>(std::clamp(value, kInt32Min, kInt32Max)); }

// Copies are counted along x first, then y. In a 3x2 panel index 4 gives i = 1 and j = 1, one
// pitch across and one up; index 0 is the board itself and does not move. The column count must be
// at least 1, since it divides.
DbPoint CopyMove(const Panel& panel, std::int64_t copyIndex)
{
    const std::int64_t i = copyIndex % panel.columns;
    const std::int64_t j = copyIndex / panel.columns;
    return {Clamped(i * panel.pitch.x), Clamped(j * panel.pitch.y)};
}

// The value is widened before the addition, because the sum of two int32 values can overflow
// before Clamped sees it.
std::int32_t MovedBy(std::int32_t value, std::int32_t move) { return Clamped(std::int64_t{value} + move); }

DbPoint Moved(DbPoint point, DbPoint move) { return {MovedBy(point.x, move.x), MovedBy(point.y, move.y)}; }

std::string CopyName(std::string_view refDes, std::int64_t copy)
{
    std::string name(refDes);
    name += '_';
    name += std::to_string(copy);
    return name;
}

// The copy number that `refDes` would be the copy of another designator by,
// and that designator: "R1_2" -> ("R1", 2); nullopt when it cannot be a copy's.
std::optional<std::pair<std::string_view, std::int64_t>> AsCopyName(std::string_view refDes, std::int64_t copies)
{
    // The last underscore is the one CopyName would have added, so a designator with its own
    // underscore splits correctly: "R_1_2" gives "R_1" and 2.
    const std::size_t at = refDes.rfind('_');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = refDes.substr(at + 1);
    std::int64_t copy = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), copy);
    // Only a number that CopyName could write counts. With 6 copies "R1_7" cannot clash with a
    // copy, and neither can "R1_02", because copy numbers are written without leading zeros.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || digits[0] == '0' ||
        copy > copies) {
        return std::nullopt;
    }
    return std::pair{refDes.substr(0, at), copy};
}

// The cell must hold one integer and nothing else; an empty cell gives nullopt, which
// ExpandPanelTable reports as a missing point.
std::optional<std::int32_t> ReadUnitsCell(const std::string& cell)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (error != std::errc() || end != cell.data() + cell.size()) {
        return std::nullopt;
    }
    return value;
}

std::string CoordText(std::int32_t units, UnitsOption unitsOption, char separator)
{
    return unitsOption == UnitsOption::Mils ? DbToMils(units, separator) : DbToMm(units, separator);
}

} // namespace

std::string ReadPanelSize(std::string_view value, Panel& panel)
{
    // The split is at the first x of either case. A second one stays in the rows text, where
    // ReadCount refuses it, so "3x2x1" is invalid.
    const std::size_t at = value.find_first_of("xX");
    const auto columns = at == std::string_view::npos ? std::nullopt : ReadCount(value.substr(0, at));
    const auto rows = at == std::string_view::npos ? std::nullopt : ReadCount(value.substr(at + 1));
    if (!columns || !rows) {
        return InvalidValue(value, kPanelOption, "CxR: columns x rows, each 1 or more, e.g. 3x2");
    }
    // The panel is changed only after both counts were read, so a refused value leaves it as it
    // was.
    panel.active = true;
    panel.columns = *columns;
    panel.rows = *rows;
    return {};
}

std::string ReadPanelPitch(std::string_view value, Panel& panel)
{
    const auto pitch = ReadMmPair(value);
    // ExpandPanelTable and PanelExtents rely on a positive pitch: it makes the last copy the one
    // furthest out on both axes.
    if (!pitch || pitch->first <= 0 || pitch->second <= 0) {
        return InvalidValue(value, kPanelPitchOption, "DX,DY in mm, both above 0, e.g. 52.5,30");
    }
    panel.pitch = {pitch->first, pitch->second};
    return {};
}

std::string ReadPanelFiducial(std::string_view value, Panel& panel)
{
    const auto mark = ReadMmPair(value);
    if (!mark) {
        return InvalidValue(value, kPanelFiducialOption, "X,Y in mm, e.g. -3,2.5");
    }
    // Marks add up: each call appends one, where a repeated size or pitch replaces the earlier
    // value.
    panel.fiducials.push_back({mark->first, mark->second});
    return {};
}

// The options depend on each other, so this check belongs after all of them have been read. Marks
// without a panel are accepted.
std::string PanelOptionsFault(const Panel& panel, bool pitchGiven)
{
    if (panel.active && !pitchGiven) {
        return "option '" + std::string(kPanelOption) + "' needs '" + std::string(kPanelPitchOption) + " DX,DY'";
    }
    if (!panel.active && pitchGiven) {
        return "option '" + std::string(kPanelPitchOption) + "' needs '" + std::string(kPanelOption) + " CxR'";
    }
    if (!panel.active && panel.expand) {
        return "option '" + std::string(kPanelExpandOption) + "' needs '" + std::string(kPanelOption) + " CxR'";
    }
    return {};
}

BoardExtents PanelExtents(const Panel& panel, const BoardExtents& board)
{
    // The board's corners may come in either order, so they are sorted per axis first; the result
    // has its low corner first with or without a panel.
    const DbPoint low{std::min(board.minCorner.x, board.maxCorner.x), std::min(board.minCorner.y, board.maxCorner.y)};
    const DbPoint high{std::max(board.minCorner.x, board.maxCorner.x), std::max(board.minCorner.y, board.maxCorner.y)};
    if (!panel.active) {
        return {low, high};
    }
    // Only the high corner moves, by the last copy's offset. A 50 x 28 mm board in a 3x2 panel
    // with pitch 52.5,30 reaches 2 * 52.5 + 50 = 155 mm across and 30 + 28 = 58 mm up.
    return {low, Moved(high, CopyMove(panel, panel.Copies() - 1))};
}

// The point travels in two cells behind the component columns, x then y, in whole database units.
// ExpandPanelTable moves that exact value instead of parsing the formatted X and Y texts.
void AddPanelPointCells(ComponentTable::Row& cells, DbPoint point)
{
    cells.resize(static_cast<std::size_t>(kPanelRowCellCount));
    cells[kComponentColumnCount] = std::to_string(point.x);
    cells[kComponentColumnCount + 1] = std::to_string(point.y);
}

// Replaces the table's parts by their copies, or returns a message. All checks come before the
// table is assigned, so a refused panel leaves it unchanged. Row 0 is not a part, hence the loops
// from 1.
std::string ExpandPanelTable(const Panel& panel, const BoardExtents& board, ComponentTable& table, UnitsOption units,
                             char decimalSeparator)
{
    const std::int64_t copies = panel.Copies();
    // The last copy's move, unclamped: the range check reports how far it reaches.
    const std::int64_t lastX = std::int64_t{panel.columns - 1} * panel.pitch.x;
    const std::int64_t lastY = std::int64_t{panel.rows - 1} * panel.pitch.y;

    // The copies would overlap where a pitch is smaller than the board.
    const std::int64_t width = std::abs(std::int64_t{board.maxCorner.x} - board.minCorner.x);
    const std::int64_t height = std::abs(std::int64_t{board.maxCorner.y} - board.minCorner.y);
    const std::string pitchText = PanelPitchArgument(panel);
    // A pitch equal to the board's width passes, with the copies edge to edge. With a single
    // column nothing is stepped across, so the pitch is not compared.
    if (panel.columns > 1 && panel.pitch.x < width) {
        return pitchText + ": the pitch across, " + MmText(panel.pitch.x) + " mm, is smaller than the board's width, " +
               MmText(width) + " mm: the copies would overlap";
    }
    if (panel.rows > 1 && panel.pitch.y < height) {
        return pitchText + ": the pitch up, " + MmText(panel.pitch.y) + " mm, is smaller than the board's height, " +
               MmText(height) + " mm: the copies would overlap";
    }

    // The last copy reaches furthest (the pitch is positive); the board's far
    // corner and every part's point must stay in the 32-bit range there.
    const auto outOfRange = [&](std::int64_t reach, const char* axis) {
        return PanelSizeArgument(panel) + ' ' + PanelPitchArgument(panel) + ": the panel reaches " + axis + " = " +
               MmText(reach) + " mm, past the 32-bit range of the design's coordinates (" + MmText(kInt32Max) + " mm)";
    };
    // The search starts at the board's far corner, but a part's point may lie beyond the edge and
    // then decides the reach.
    std::int64_t farX = std::max(board.minCorner.x, board.maxCorner.x);
    std::int64_t farY = std::max(board.minCorner.y, board.maxCorner.y);
    std::vector<DbPoint> points;
    points.reserve(static_cast<std::size_t>(std::max(table.RowCount() - 1, 0)));
    for (int row = 1; row < table.RowCount(); ++row) {
        const auto x = ReadUnitsCell(table.CellText(row, kComponentColumnCount));
        const auto y = ReadUnitsCell(table.CellText(row, kComponentColumnCount + 1));
        if (!x || !y) {
            return "the panel's rows were made without their points"; // the run's fault, not the user's
        }
        points.push_back({*x, *y});
        farX = std::max<std::int64_t>(farX, *x);
        farY = std::max<std::int64_t>(farY, *y);
    }
    // The sum is 64-bit, so it can pass the limit without wrapping. With three columns at 52.5 mm,
    // lastX is 2 * 5250000 = 10500000 units. The low side needs no check, since copies only move
    // up and to the right.
    if (farX + lastX > kInt32Max) {
        return outOfRange(farX + lastX, "x");
    }
    if (farY + lastY > kInt32Max) {
        return outOfRange(farY + lastY, "y");
    }

    // The table counts its rows in an int.
    const std::int64_t boardRows = table.RowCount() - 1;
    // Dividing the limit avoids a product that could overflow, and the first test keeps an empty
    // table from dividing by zero. For 200 parts the quotient is 10737418, the largest number of
    // copies accepted.
    if (boardRows > 0 && copies > (std::numeric_limits<int>::max() - 1) / boardRows) {
        return PanelSizeArgument(panel) + ": " + std::to_string(copies) +
               " copies of the board are more rows than a table holds (" +
               std::to_string(std::numeric_limits<int>::max() - 1) + ")";
    }

    // A copy's designator that the board already has: the first row, in the
    // table's order, that another row's copy would be named.
    const auto refDes = [&table](int row) -> const std::string& {
        return table.CellText(row, ComponentColumn::RefDes);
    };
    // The views point into the table's own cells, so the table must not change while this set is
    // in use.
    std::unordered_set<std::string_view> designators;
    for (int row = 1; row < table.RowCount(); ++row) {
        designators.insert(refDes(row));
    }
    // The set is filled completely first, so the clash is found whichever row comes earlier. With
    // two copies, a board holding R1 and R1_2 is refused, because R1's second copy would take that
    // name.
    for (int row = 1; row < table.RowCount(); ++row) {
        const auto copyOf = AsCopyName(refDes(row), copies);
        if (copyOf && designators.contains(copyOf->first)) {
            return PanelSizeArgument(panel) + ": copy " + std::to_string(copyOf->second) + " of " +
                   std::string(copyOf->first) + " would be named " + refDes(row) +
                   ", a designator the board already has";
        }
    }

    ComponentTable copied;
    copied.SetColumnCount(kComponentColumnCount);
    const auto cell = [](ComponentTable::Row& cells, ComponentColumn column) -> std::string& {
        return cells[static_cast<std::size_t>(ColumnIndex(column))];
    };
    for (int row = 1; row < table.RowCount(); ++row) {
        const DbPoint point = points[static_cast<std::size_t>(row - 1)];
        // All copies of one part stand together, R1_1, R1_2, then R2_1, which keeps the parts in
        // the table's order.
        for (std::int64_t index = 0; index < copies; ++index) {
            ComponentTable::Row cells(kComponentColumnCount);
            // Only the component columns are carried over; the two point cells have served their
            // purpose and stay behind.
            for (int column = 0; column < kComponentColumnCount; ++column) {
                cells[static_cast<std::size_t>(column)] = table.CellText(row, column);
            }
            // Copy 1 goes through the same steps with a zero move, so its coordinates are
            // formatted exactly like the others.
            const DbPoint at = Moved(point, CopyMove(panel, index));
            cell(cells, ComponentColumn::RefDes) = CopyName(refDes(row), index + 1);
            cell(cells, ComponentColumn::X) = CoordText(at.x, units, decimalSeparator);
            cell(cells, ComponentColumn::Y) = CoordText(at.y, units, decimalSeparator);
            copied.AppendRowCells(std::move(cells));
        }
    }
    table = std::move(copied);
    return {};
}

void ExpandPanelRecord(const Panel& panel, PlacementRecord& record)
{
    // The marks are recorded before the test for a panel, so a single board keeps its marks too.
    record.panelFiducials = panel.fiducials;
    if (!panel.active) {
        return;
    }
    const std::int64_t copies = panel.Copies();
    record.copyMoves.clear();
    for (std::int64_t index = 0; index < copies; ++index) {
        record.copyMoves.push_back(CopyMove(panel, index));
    }
    std::size_t listed = 0;
    for (RecordedPart& part : record.parts) {
        part.copy = 1;
        if (part.placement.listed) {
            ++listed;
        }
    }
    // The count is taken before anything is appended. The loops below stop at it, so they visit
    // the board's own parts and do not copy copies.
    const std::size_t boardParts = record.parts.size();
    // Unlisted parts are not repeated: 10 parts, 8 of them listed, in 6 copies make 10 + 8 * 5 =
    // 50 entries.
    record.parts.reserve(boardParts + listed * static_cast<std::size_t>(copies - 1));
    for (std::int64_t index = 1; index < copies; ++index) {
        const DbPoint move = record.copyMoves[static_cast<std::size_t>(index)];
        for (std::size_t at = 0; at < boardParts; ++at) {
            const RecordedPart& board = record.parts[at];
            if (!board.placement.listed) {
                continue; // left out of every file: drawn once, with the board
            }
            // The third member starts empty in a copy instead of being taken from the board's
            // part.
            RecordedPart part{board.placement, board.measured, {}, static_cast<int>(index + 1)};
            part.placement.refDes = CopyName(board.placement.refDes, index + 1);
            part.placement.filePoint = Moved(part.placement.filePoint, move);
            part.placement.uncorrectedPoint = Moved(part.placement.uncorrectedPoint, move);
            part.measured.boxMin = Moved(part.measured.boxMin, move);
            part.measured.boxMax = Moved(part.measured.boxMax, move);
            part.measured.refPoint = Moved(part.measured.refPoint, move);
            part.measured.pin1 = Moved(part.measured.pin1, move);
            record.parts.push_back(std::move(part));
        }
    }
    // The board's own parts get their suffix last, because the copies' names are built from the
    // plain designator. Renaming first would turn copy 2 of R1 into "R1_1_2".
    for (std::size_t at = 0; at < boardParts; ++at) {
        RecordedPart& part = record.parts[at];
        if (part.placement.listed) {
            part.placement.refDes = CopyName(part.placement.refDes, 1);
        }
    }
}

// The result does not depend on whether there is a panel: BoardOnce can be returned for a single
// board, so MachineArrayOf tests panel.active as well.
PanelListing ListingOf(const Panel& panel, bool formatHoldsArray)
{
    return formatHoldsArray && !panel.expand ? PanelListing::BoardOnce : PanelListing::EveryCopy;
}

std::vector<RecordedPart> BoardOnceParts(const PlacementRecord& record)
{
    std::vector<RecordedPart> parts;
    for (const RecordedPart& part : record.parts) {
        if (part.copy > 1) {
            continue;
        }
        parts.push_back(part);
        RecordedPart& board = parts.back();
        // ExpandPanelRecord numbers all the board's parts 1 but adds "_1" to listed ones only.
        // Without the second test an unlisted part would lose two characters of its real name.
        if (board.copy == 1 && board.placement.listed) {
            board.placement.refDes.resize(board.placement.refDes.size() - 2); // "_1"
        }
        board.copy = 0;
    }
    return parts;
}

// panelExtents spans the whole panel in either listing, while rowsExtents spans only what the
// listed rows cover.
MachineArray MachineArrayOf(const Panel& panel, const BoardExtents& board, PanelListing listing)
{
    MachineArray array;
    array.panelExtents = PanelExtents(panel, board);
    array.fiducials = panel.fiducials;
    if (listing == PanelListing::BoardOnce && panel.active) {
        array.columns = panel.columns;
        array.rows = panel.rows;
        array.pitch = panel.pitch;
        // An empty Panel sends PanelExtents down its path without a panel, giving one board's
        // extents with the corners in order.
        array.rowsExtents = PanelExtents(Panel{}, board);
    } else {
        // The rows already contain the copies here, so columns, rows and pitch keep their defaults
        // and the array is not stepped a second time.
        array.rowsExtents = array.panelExtents;
    }
    return array;
}

DbPoint FiducialOnSide(const MachineArray& array, DbPoint mark, bool bottom)
{
    if (!bottom) {
        return mark;
    }
    // The mark is mirrored about the middle of the whole panel, not of one board. With extents
    // from 0 to 155 mm, a mark at x = -3 lands at 0 + 155 + 3 = 158; y stays.
    const std::int64_t turned = std::int64_t{array.panelExtents.minCorner.x} + array.panelExtents.maxCorner.x - mark.x;
    return {Clamped(turned), mark.y};
}

} // namespace tavrel
