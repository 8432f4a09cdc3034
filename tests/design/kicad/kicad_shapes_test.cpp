/*
 * Checks the plane geometry used for KiCad shapes against values worked out by hand: turning a
 * point, and the bounding boxes of arcs, circles and cubic curves. The cases sit in tables, and
 * the box results go through one shared comparison that names the failing case. Quarter turns are
 * compared exactly, all other results within a small tolerance.
 */
#include "design/kicad/kicad_shapes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tavrel::kicad {
namespace {

// Rotation takes its angle as an integer in billionths of a degree, so 90 * kDegree is exactly a
// quarter turn, with no rounding.
constexpr std::int64_t kDegree = 1'000'000'000;

// The failing line is always in here, so `what` has to tell which case broke.
void ExpectBox(const Box& box, double minX, double minY, double maxX, double maxY, const char* what)
{
    EXPECT_NEAR(box.minX, minX, 1e-6) << what;
    EXPECT_NEAR(box.minY, minY, 1e-6) << what;
    EXPECT_NEAR(box.maxX, maxX, 1e-6) << what;
    EXPECT_NEAR(box.maxY, maxY, 1e-6) << what;
}

// File axes have y down: a positive angle turns (1, 0) to (0, -1), which is
// counter-clockwise on screen. Quarter turns must be exact, not nearly so.
TEST(KicadShapes, TurnsInFileAxesWithExactQuarterTurns)
{
    struct Case {
        std::int64_t angle;
        Vec in;
        Vec out;
    };
    // Angles outside 0..360 must reduce to the same turn: -90 gives the result of 270, and 450
    // that of 90.
    const Case exact[] = {
        {0, {3, 4}, {3, 4}},
        {90 * kDegree, {1000, 0}, {0, -1000}},
        {90 * kDegree, {0, 1000}, {1000, 0}},
        {180 * kDegree, {123456789, -7}, {-123456789, 7}},
        {270 * kDegree, {1000, 0}, {0, 1000}},
        {-90 * kDegree, {1000, 0}, {0, 1000}},
        {450 * kDegree, {1000, 0}, {0, -1000}},
    };
    for (const Case& c : exact) {
        const Rotation r(c.angle);
        EXPECT_TRUE(r.IsQuarterTurn()) << c.angle;
        const Vec p = r.Apply(c.in);
        EXPECT_EQ(p.x, c.out.x) << c.angle;
        EXPECT_EQ(p.y, c.out.y) << c.angle;
    }
    const Rotation turned(45 * kDegree);
    EXPECT_FALSE(turned.IsQuarterTurn());
    const Vec p = turned.Apply({2'000'000'000, 0});
    EXPECT_NEAR(p.x, 1'414'213'562.37, 0.01);
    EXPECT_NEAR(p.y, -1'414'213'562.37, 0.01);
}

TEST(KicadShapes, ArcThroughThreePointsHoldsTheAxisPointsItPasses)
{
    struct Case {
        const char* what;
        Vec start, mid, end;
        double minX, minY, maxX, maxY;
    };
    // Start and end alone leave two arcs open, and mid picks one: the two half circles differ only
    // there. The three quarters run from 0 through 135 to 270 degrees, passing 90 and 180, so the
    // box reaches 1000 on every side.
    const Case cases[] = {
        {"quarter, no axis point between",
         {1000, 0},
         {707.10678118654752, 707.10678118654752},
         {0, 1000},
         0,
         0,
         1000,
         1000},
        {"upper half: passes the top", {1000, 0}, {0, 1000}, {-1000, 0}, -1000, 0, 1000, 1000},
        {"lower half: the other way round", {1000, 0}, {0, -1000}, {-1000, 0}, -1000, -1000, 1000, 0},
        {"three quarters", {1000, 0}, {-707.10678118654752, 707.10678118654752}, {0, -1000}, -1000, -1000, 1000, 1000},
        {"start = end: the whole circle on the diameter start-mid",
         {1000, 0},
         {-1000, 0},
         {1000, 0},
         -1000,
         -1000,
         1000,
         1000},
        {"off the origin", {110, 20}, {100, 30}, {90, 20}, 90, 20, 110, 30},
    };
    for (const Case& c : cases) {
        Box box;
        ASSERT_TRUE(ArcThroughExtent(c.start, c.mid, c.end, box)) << c.what;
        ExpectBox(box, c.minX, c.minY, c.maxX, c.maxY, c.what);
    }
    Box box;
    // No circle passes through three points on a line, so the call must report failure.
    EXPECT_FALSE(ArcThroughExtent({0, 0}, {1, 1}, {2, 2}, box)) << "three points on one line";
}

TEST(KicadShapes, ArcBySweepCircleAndCurveExtents)
{
    struct Case {
        const char* what;
        double sweep;
        double minX, minY, maxX, maxY;
    };
    // About (0, 0) from (1000, 0), the polar angle growing for a positive sweep.
    const Case sweeps[] = {
        {"+90 to (0, 1000)", 90, 0, 0, 1000, 1000},
        {"-90 to (0, -1000)", -90, 0, -1000, 1000, 0},
        {"+180 over the top", 180, -1000, 0, 1000, 1000},
        {"360: the whole circle", 360, -1000, -1000, 1000, 1000},
        {"past a turn is still the circle", -450, -1000, -1000, 1000, 1000},
    };
    // A sweep of -450 must not be reduced to -90, which would give only a quarter's box.
    for (const Case& c : sweeps) {
        Box box;
        ArcSweepExtent({0, 0}, {1000, 0}, c.sweep, box);
        ExpectBox(box, c.minX, c.minY, c.maxX, c.maxY, c.what);
    }
    // Sweeps are plain degrees and turn the other way from Rotation: +90 takes the offset (10, 0)
    // to (0, 10), towards larger y.
    const Vec end = ArcSweepEnd({10, 10}, {20, 10}, 90);
    EXPECT_NEAR(end.x, 10, 1e-9);
    EXPECT_NEAR(end.y, 20, 1e-9);

    Box circle;
    CircleExtent({100, 200}, {100, 250}, circle);
    ExpectBox(circle, 50, 150, 150, 250, "circle of radius 50");

    // The curve's top is at t = 1/2, y = 3/4 of the control points' height:
    // the box holds the curve, not its control points.
    Box curve;
    CubicExtent({0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, curve);
    ExpectBox(curve, 0, 0, 1000, 750, "arch");
    // The box still holds the arch here, so the call must replace it, not grow it.
    CubicExtent({0, 0}, {100, 0}, {200, 0}, {300, 0}, curve);
    ExpectBox(curve, 0, 0, 300, 0, "straight");
}

} // namespace
} // namespace tavrel::kicad
