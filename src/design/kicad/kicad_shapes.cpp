/*
 * Turns points and finds bounding boxes of curves by taking the end points and then the places
 * where the curve turns back along an axis. Both arc routines reduce a partial arc to a centre, a
 * radius, a start angle and a signed sweep, and share one helper that adds the axis points the
 * sweep passes. Taking a point only widens a box, so the extent routines start it first, which
 * discards what it held.
 */
#include "design/kicad/kicad_shapes.h"

#include <cmath>
#include <numbers>

namespace tavrel::kicad {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Polar angle in [0, 2 pi).
double PolarAngle(Vec v)
{
    double a = std::atan2(v.y, v.x);
    if (a < 0) {
        a += kTwoPi;
    }
    return a;
}

// The points of the circle at polar angles 0, 90, 180 and 270 degrees that the
// sweep from startAngle over sweep radians (positive: growing angle) passes.
void TakeAxisPoints(Vec centre, double radius, double startAngle, double sweep, Box& box)
{
    for (int k = 0; k < 4; ++k) {
        const double axis = k * (std::numbers::pi / 2);
        // How far the sweep must travel to reach this axis. From 45 degrees with a sweep of +90,
        // the 90 degree axis lies 45 ahead and is taken; the 0 degree axis gives -45, wraps to 315
        // and is not.
        double along = sweep >= 0 ? axis - startAngle : startAngle - axis;
        along = std::fmod(along, kTwoPi);
        if (along < 0) {
            along += kTwoPi;
        }
        if (along <= std::fabs(sweep)) {
            const Vec p = k == 0   ? Vec{centre.x + radius, centre.y}
                          : k == 1 ? Vec{centre.x, centre.y + radius}
                          : k == 2 ? Vec{centre.x - radius, centre.y}
                                   : Vec{centre.x, centre.y - radius};
            box.Take(p);
        }
    }
}

void FullCircle(Vec centre, double radius, Box& box)
{
    box.Start({centre.x - radius, centre.y - radius});
    box.Take({centre.x + radius, centre.y + radius});
}

} // namespace

Rotation::Rotation(std::int64_t angleBillionths)
{
    const std::int64_t quarter = 90 * 1'000'000'000LL;
    // Kept apart because std::cos of a rounded pi / 2 is not exactly 0. An angle of -90 degrees
    // gives q = -1, which becomes 3; 450 gives 5 % 4 = 1.
    if (angleBillionths % quarter == 0) {
        std::int64_t q = (angleBillionths / quarter) % 4;
        if (q < 0) {
            q += 4;
        }
        m_quarter = static_cast<int>(q);
        m_cos = m_quarter == 0 ? 1 : m_quarter == 2 ? -1 : 0;
        m_sin = m_quarter == 1 ? 1 : m_quarter == 3 ? -1 : 0;
        return;
    }
    m_quarter = -1;
    // Reduce first so that large angles keep their precision.
    const double degrees = static_cast<double>(angleBillionths % (4 * quarter)) / 1.0e9;
    const double radians = degrees * std::numbers::pi / 180.0;
    m_cos = std::cos(radians);
    m_sin = std::sin(radians);
}

Vec Rotation::Apply(Vec p) const
{
    switch (m_quarter) {
    case 0: return p;
    case 1: return {p.y, -p.x};
    case 2: return {-p.x, -p.y};
    case 3: return {-p.y, p.x};
    default: return {p.x * m_cos + p.y * m_sin, -p.x * m_sin + p.y * m_cos};
    }
}

bool ArcThroughExtent(Vec start, Vec mid, Vec end, Box& box)
{
    // Must come before the test of d: with equal ends cx and cy are 0, so d would be 0 and the
    // circle refused.
    if (start.x == end.x && start.y == end.y) {
        const Vec centre{(start.x + mid.x) / 2, (start.y + mid.y) / 2};
        const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
        FullCircle(centre, radius, box);
        return true;
    }
    // Circumcentre relative to start.
    const double bx = mid.x - start.x;
    const double by = mid.y - start.y;
    const double cx = end.x - start.x;
    const double cy = end.y - start.y;
    // Twice the cross product of the chords from start; zero returns with box untouched. For (1,
    // 0), (0, 1), (-1, 0) it is 4 and the centre comes out at (0, 0).
    const double d = 2 * (bx * cy - by * cx);
    if (d == 0) {
        return false;
    }
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    const Vec centre{start.x + (cy * b2 - by * c2) / d, start.y + (bx * c2 - cx * b2) / d};
    const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
    // start, mid, end in counter-clockwise order (d > 0) means a growing angle.
    const double a0 = PolarAngle({start.x - centre.x, start.y - centre.y});
    const double a1 = PolarAngle({end.x - centre.x, end.y - centre.y});
    // Travel from start to end in the arc's own direction: growing from 350 to 10 degrees, -340
    // becomes 20.
    double sweep = d > 0 ? a1 - a0 : a0 - a1;
    if (sweep < 0) {
        sweep += kTwoPi;
    }
    box.Start(start);
    box.Take(end);
    TakeAxisPoints(centre, radius, a0, d > 0 ? sweep : -sweep, box);
    return true;
}

void ArcSweepExtent(Vec centre, Vec start, double sweepDegrees, Box& box)
{
    const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
    if (std::fabs(sweepDegrees) >= 360.0) {
        FullCircle(centre, radius, box);
        return;
    }
    const double a0 = PolarAngle({start.x - centre.x, start.y - centre.y});
    box.Start(start);
    box.Take(ArcSweepEnd(centre, start, sweepDegrees));
    TakeAxisPoints(centre, radius, a0, sweepDegrees * std::numbers::pi / 180.0, box);
}

Vec ArcSweepEnd(Vec centre, Vec start, double sweepDegrees)
{
    // A positive sweep of 90 degrees about the origin takes (1, 0) to (0, 1), the opposite sense
    // to Rotation::Apply.
    const double dx = start.x - centre.x;
    const double dy = start.y - centre.y;
    const double a = sweepDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

void CircleExtent(Vec centre, Vec onCircle, Box& box)
{
    FullCircle(centre, std::hypot(onCircle.x - centre.x, onCircle.y - centre.y), box);
}

void CubicExtent(Vec p0, Vec p1, Vec p2, Vec p3, Box& box)
{
    box.Start(p0);
    box.Take(p3);
    auto at = [&](double t) {
        const double u = 1 - t;
        const double w0 = u * u * u;
        const double w1 = 3 * u * u * t;
        const double w2 = 3 * u * t * t;
        const double w3 = t * t * t;
        return Vec{w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
    };
    // Per axis the derivative is a quadratic a t^2 + b t + c; its roots in (0, 1)
    // are the turning points.
    auto turning = [&](double q0, double q1, double q2, double q3) {
        // Coefficients of the derivative divided by 3, which keeps its roots. Values 0, 1, 1, 0
        // give a = 0, b = -2, c = 1, so t = 0.5 and the curve reaches 0.75, not the control value
        // 1.
        const double a = -q0 + 3 * q1 - 3 * q2 + q3;
        const double b = 2 * (q0 - 2 * q1 + q2);
        const double c = q1 - q0;
        auto take = [&](double t) {
            if (t > 0 && t < 1) {
                box.Take(at(t));
            }
        };
        const double scale = std::fabs(a) + std::fabs(b) + std::fabs(c);
        if (scale == 0) {
            return;
        }
        // Measured against the other coefficients, since dividing by a nearly zero a would spoil
        // the roots; the linear equation is solved instead.
        if (std::fabs(a) <= 1e-12 * scale) {
            if (b != 0) {
                take(-c / b);
            }
            return;
        }
        const double disc = b * b - 4 * a * c;
        if (disc < 0) {
            return;
        }
        const double root = std::sqrt(disc);
        take((-b + root) / (2 * a));
        take((-b - root) / (2 * a));
    };
    turning(p0.x, p1.x, p2.x, p3.x);
    turning(p0.y, p1.y, p2.y, p3.y);
}

} // namespace tavrel::kicad
