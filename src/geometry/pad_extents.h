#pragma once
// Half extents of one pad: how far its outline reaches from the pad's location
// along the design's x and y axes, once the pad is turned by its rotation.

#include <cstdint>

#include "dbx/records.h"

namespace tavrel {

// ex along x, ey along y, in database units.
struct HalfExtents {
    std::int32_t ex;
    std::int32_t ey;
};

/// Half extents of a pad of the given shape code, width (along its own x axis)
/// and height (along its own y axis), turned by rotationTenths tenths of a degree.
///
/// - Ellipse (0, 10): the outline sampled at every whole degree, each sample
///   rounded to whole units before it is turned; a circle gives its radius.
/// - Oval (1): two half circles joined by a straight part, exact.
/// - Rectangle (2): from the half diagonal rounded to whole units.
/// - Rounded rectangle (3): the inner rectangle through the corner centres
///   (corner radius a quarter of the smaller side) plus the corner radius.
/// - Any other code: {0, 0}.
///
/// A rectangle whose half width (after the corner reduction, for a rounded one)
/// is 0 has no corner angle from atan(hh / hw); it is taken as the limit of
/// that angle, pi/2 with the sign of hh, and 0 when hh is 0 too, so the result
/// still covers the pad: a zero-width rectangle is a segment of length 2 hh.
HalfExtents PadHalfExtents(std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                           std::int32_t rotationTenths);

namespace detail {

/// The same result with the ellipse sampled by calling sin and cos for every
/// sample angle and the pad rotation inside the loop, as the formula reads.
/// PadHalfExtents must stay bit-identical to it; tests and benchmarks compare.
HalfExtents PadHalfExtentsDirect(std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                                 std::int32_t rotationTenths);

} // namespace detail

} // namespace tavrel
