#pragma once
// Designs at the edges of the data model, built once as designs. The end-to-end
// tests write them with the JSON writer, so that what a test runs is the design
// below and not a text that might say something else.

#include "design/design.h"

#include <string_view>

namespace tavrel::test {

// `count` surface-mount components on top, each with one square pad 1 at its
// location, (i * 1 mil, 0): designators R1, R2, ... or all `refDes` when given.
Design RowsDesign(int count, std::string_view refDes = {});

// Every number at or near the ends of the int32 range: the origin, an outline
// that spans the whole range, and five components at the corners with items and
// pads as large as the records allow, of every pad shape (and two unknown ones),
// turned by the extreme angles, on both sides.
Design LimitsDesign();

// Pads of no size, of every shape, with and without a hole; and a component
// without pads.
Design ZeroSizePadsDesign();

// One component with 40,000 pads; its pad 1 is the last, at (100, 200) mils.
Design ManyPadsDesign();

} // namespace tavrel::test
