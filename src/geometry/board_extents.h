#pragma once
// The board's extents, measured from the lines and arcs drawn on the design's
// layer "BOARD". A line's extents are pulled inwards by half its width, so a
// closed outline of lines gives the inner edge of the outline; an arc's minima
// are pushed outwards instead, so that a file's coordinates, and the machine
// programs made from them, stay where they were for the same board.

#include "dbx/board_extents.h"
#include "dbx/dbx.h"
#include "dbx/records.h"
#include "base/user_messages.h"
#include "geometry/placement_observer.h"

#include <cstdint>
#include <optional>

namespace tavrel {

/// Owns the working extents and the records of the measurement. One lives as
/// long as the program: the working extents start at zero and are never
/// cleared, so a measurement that takes no line or arc gives the previous one.
class BoardExtentsMeter {
public:
    BoardExtentsMeter(Dbx& dbx, DbxContext& ctx, UserMessages& messages);

    /// Walks the items of the layer "BOARD" and writes (min x, min y) into
    /// minCorner and (max x, max y) into maxCorner. Only the first point of an
    /// item feeds the minima and only the second the maxima; the corners are
    /// not put in order. A failed layer lookup shows the library's error box and
    /// the walk is made all the same, with the layer id the record then holds.
    void GetBoardExtents(DbPoint& minCorner, DbPoint& maxCorner);

    /// Hands every line and arc taken to observer; null (the default) hands nothing.
    void SetObserver(PlacementObserver* observer) { m_observer = observer; }

    // After GetBoardExtents: the first extent (an item's edge with half its
    // line width) beyond the 32-bit range, which the corners hold cut to it.
    std::optional<double> OutOfRange() const { return m_outOfRange; }

private:
    void TakeItem(double maxX, double maxY, double minX, double minY);

    Dbx& m_dbx;
    DbxContext& m_ctx;
    UserMessages& m_messages;
    PlacementObserver* m_observer = nullptr;
    LayerRecord m_layer{};
    ItemRecord m_item{};
    std::int32_t m_maxX = 0;
    std::int32_t m_maxY = 0;
    std::int32_t m_minX = 0;
    std::int32_t m_minY = 0;
    // -1 until the current call has taken its first line or arc.
    std::int16_t m_firstItem = -1;
    std::optional<double> m_outOfRange;
};

} // namespace tavrel
