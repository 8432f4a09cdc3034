/*
 * Handles a lookup miss by computing first, then overwriting the whole slot, so key and result
 * change together.
 */
#include "geometry/extents_memo.h"

namespace tavrel {

HalfExtents ExtentsMemo::Fill(Entry& e, std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                              std::int32_t rotationTenths)
{
    e = {shapeKind, width, height, rotationTenths, m_compute(shapeKind, width, height, rotationTenths), true};
    return e.extents;
}

} // namespace tavrel
