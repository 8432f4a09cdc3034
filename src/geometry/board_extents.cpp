/*
 * Folds the lines and arcs of one layer into four running 32-bit extents, which become the two
 * corners. GetBoardExtents works out each item's candidate edges in double precision, and TakeItem
 * rounds and merges them. An observer, when set, then receives the stroke's own points and width,
 * without the half-width shift. Other item kinds are passed over.
 */
#include "geometry/board_extents.h"

#include "dbx/dbx_error.h"
#include "geometry/geometry_numbers.h"

namespace tavrel {

BoardExtentsMeter::BoardExtentsMeter(Dbx& dbx, DbxContext& ctx, UserMessages& messages)
    : m_dbx(dbx),
      m_ctx(ctx),
      m_messages(messages)
{
}

void BoardExtentsMeter::GetBoardExtents(DbPoint& minCorner, DbPoint& maxCorner)
{
    // The name goes out with exactly one NUL after it.
    static constexpr char kBoardLayer[] = {'B', 'O', 'A', 'R', 'D', '\0'};

    // Makes the first item taken replace the extents left by an earlier call instead of being
    // merged with them.
    m_firstItem = -1;
    m_outOfRange.reset();
    const DbxStatus layerStatus = m_dbx.TGetLayerByName(m_ctx, kBoardLayer, m_layer);
    if (layerStatus != DbxStatus::Ok) {
        ShowDbxError(m_messages, layerStatus);
    }

    DbxStatus status = m_dbx.TGetFirstLayerItem(m_ctx, m_layer.layerId, m_item);
    while (status == DbxStatus::Ok) {
        if (m_item.itemKind == kItemLine) {
            const LineMember& line = m_item.line;
            const double h = line.width / 2.0;
            // Width 10 from (0, 0) to (100, 80) gives maxima 95 and 75 and minima 5 and 5.
            TakeItem(line.x2 - h, line.y2 - h, line.x1 + h, line.y1 + h);
            if (m_observer != nullptr) {
                m_observer->BoardStrokeTaken({kItemLine, line.width, {line.x1, line.y1}, {line.x2, line.y2}});
            }
        } else if (m_item.itemKind == kItemArc) {
            const ArcMember& arc = m_item.arc;
            const double h = arc.width / 2.0;
            TakeItem(arc.x2 - h, arc.y2 - h, arc.x1 - h, arc.y1 - h);
            if (m_observer != nullptr) {
                m_observer->BoardStrokeTaken({kItemArc, arc.width, {arc.x1, arc.y1}, {arc.x2, arc.y2}});
            }
        }
        status = m_dbx.TGetNextLayerItem(m_ctx, m_item);
    }

    minCorner = {m_minX, m_minY};
    maxCorner = {m_maxX, m_maxY};
}

void BoardExtentsMeter::TakeItem(double maxX, double maxY, double minX, double minY)
{
    for (const double value : {maxX, maxY, minX, minY}) {
        // Negating the in-range test also catches NaN, which fails both comparisons; only the
        // first such value is kept, before rounding saturates it.
        if (!m_outOfRange && !(value >= -2147483648.0 && value <= 2147483647.0)) {
            m_outOfRange = value;
        }
    }
    if (m_firstItem == -1) {
        m_maxX = RoundToInt32(maxX);
        m_maxY = RoundToInt32(maxY);
        m_minX = RoundToInt32(minX);
        m_minY = RoundToInt32(minY);
        m_firstItem = 0;
        return;
    }
    // The unrounded candidate is compared with the extent held; the winner is rounded.
    if (maxX > m_maxX) {
        m_maxX = RoundToInt32(maxX);
    }
    if (maxY > m_maxY) {
        m_maxY = RoundToInt32(maxY);
    }
    if (minX < m_minX) {
        m_minX = RoundToInt32(minX);
    }
    if (minY < m_minY) {
        m_minY = RoundToInt32(minY);
    }
}

} // namespace tavrel
