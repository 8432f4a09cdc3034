#pragma once
// Plane geometry for KiCad boards: turning footprint-local points onto the
// board and the extents of arcs and curves. Coordinates are billionths of a
// millimetre held in doubles (whole numbers stay exact far past any board).

#include <cstdint>

namespace tavrel::kicad {

struct Vec {
    double x = 0;
    double y = 0;
};

struct Box {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    void Start(Vec p)
    {
        minX = maxX = p.x;
        minY = maxY = p.y;
    }
    void Take(Vec p)
    {
        if (p.x < minX)
            minX = p.x;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.y > maxY)
            maxY = p.y;
    }
};

/// A turn by an angle given in billionths of a degree, in KiCad's file axes (y
/// down): a point (x, y) goes to (x cos a + y sin a, -x sin a + y cos a), which
/// is counter-clockwise on screen. Quarter turns are exact.
class Rotation {
public:
    Rotation() = default;
    explicit Rotation(std::int64_t angleBillionths);
    Vec Apply(Vec p) const;
    /// True for a multiple of 90 degrees.
    bool IsQuarterTurn() const { return m_quarter >= 0; }

private:
    int m_quarter = 0; // 0..3 for an exact quarter turn, else -1
    double m_cos = 1;
    double m_sin = 0;
};

/// The extent of the arc from start through mid to end (any axes). When start
/// and end coincide the arc is the whole circle whose diameter runs from start
/// to mid. False when the three points lie on one line (no arc).
bool ArcThroughExtent(Vec start, Vec mid, Vec end, Box& box);

/// The extent of the arc about centre that starts at start and sweeps by
/// sweepDegrees, the polar angle atan2(y, x) growing for a positive sweep. A
/// sweep of 360 degrees or more is the whole circle.
void ArcSweepExtent(Vec centre, Vec start, double sweepDegrees, Box& box);

/// The end point of that arc.
Vec ArcSweepEnd(Vec centre, Vec start, double sweepDegrees);

/// The extent of the circle about centre through a point.
void CircleExtent(Vec centre, Vec onCircle, Box& box);

/// The extent of the cubic Bezier curve p0 p1 p2 p3 (the curve itself, not its
/// control points).
void CubicExtent(Vec p0, Vec p1, Vec p2, Vec p3, Box& box);

} // namespace tavrel::kicad
