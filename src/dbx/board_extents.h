#pragma once

#include "dbx/records.h"

namespace tavrel {

// The board's two corners in database units, as the board extents give them and
// the run shifts them by the origin offset. The corners are not put in order.
struct BoardExtents {
    DbPoint minCorner{0, 0};
    DbPoint maxCorner{0, 0};
};

} // namespace tavrel
