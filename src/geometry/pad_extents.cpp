#include "geometry/pad_extents.h"

#include "geometry/geometry_numbers.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace tavrel {
namespace {

// The ellipse is sampled at t = 0, 1, ... 360 degrees with t in single precision,
// 361 samples, both ends included: a board's extents, and so every coordinate
// of its file, do not move between runs or builds.
constexpr std::size_t kEllipseSamples = 361;

struct EllipseSamples {
    std::array<double, kEllipseSamples> cosT{};
    std::array<double, kEllipseSamples> sinT{};
};

// cos(rad(t)) and sin(rad(t)) for every sample angle, computed once with the very
// same expressions as the direct formula, so the tabulated sampling gives the
// same bits while a pad costs two calls of sin and cos instead of 722.
const EllipseSamples& Samples()
{
    static const EllipseSamples samples = [] {
        EllipseSamples s;
        std::size_t i = 0;
        for (float t = 0; t <= 360; t += 1) {
            const double angle = Rad(t);
            s.cosT[i] = std::cos(angle);
            s.sinT[i] = std::sin(angle);
            ++i;
        }
        return s;
    }();
    return samples;
}

// Round(v) as a double, for |v| < 2^51: what RoundToInt32 does inside its range,
// without the range test, so the sampling loop has no branch and vectorizes.
// A half size is at most 2^30 in magnitude, and so is any sample of it.
inline double RoundSample(double v)
{
    constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52, as in RoundToInt32
    const double shifted = v + kShift;
    return shifted - kShift;
}

double PadAngle(std::int32_t rotationTenths) { return Rad(rotationTenths / 10.0); }

HalfExtents EllipseTabulated(std::int32_t hw, std::int32_t hh, double theta)
{
    if (hw == hh) {
        return {hw, hw};
    }
    const EllipseSamples& s = Samples();
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);
    // The direct formula rounds each candidate that beats the integer held. As
    // rounding is monotonic and never takes a candidate below the integer it
    // beat, that ends at Round(largest candidate): keeping the largest candidate
    // and rounding it once gives the same bits, without a branch per sample.
    double maxX = 0.0;
    double maxY = 0.0;
    for (std::size_t i = 0; i < kEllipseSamples; ++i) {
        const double px = RoundSample(hw * s.cosT[i]);
        const double py = RoundSample(hh * s.sinT[i]);
        const double vx = std::fabs(px * cosTheta + py * sinTheta);
        const double vy = std::fabs(-px * sinTheta + py * cosTheta);
        maxX = vx > maxX ? vx : maxX;
        maxY = vy > maxY ? vy : maxY;
    }
    return {RoundToInt32(maxX), RoundToInt32(maxY)};
}

// The sampling as the formula reads, kept as the reference of the tabulated one.
HalfExtents EllipseDirect(std::int32_t hw, std::int32_t hh, double theta)
{
    if (hw == hh) {
        return {hw, hw};
    }
    HalfExtents e{0, 0};
    for (float t = 0; t <= 360; t += 1) {
        const std::int32_t px = RoundToInt32(hw * std::cos(Rad(t)));
        const std::int32_t py = RoundToInt32(hh * std::sin(Rad(t)));
        const double vx = std::fabs(px * std::cos(theta) + py * std::sin(theta));
        if (vx > e.ex) {
            e.ex = RoundToInt32(vx);
        }
        // -px in double: px may in principle be INT32_MIN.
        const double vy = std::fabs(-static_cast<double>(px) * std::sin(theta) + py * std::cos(theta));
        if (vy > e.ey) {
            e.ey = RoundToInt32(vy);
        }
    }
    return e;
}

HalfExtents Oval(std::int32_t hw, std::int32_t hh, double theta)
{
    // r in 64 bits: with sizes of opposite signs hh - cr can pass the int32 range.
    const bool alongY = hw < hh;
    const std::int32_t cr = alongY ? hw : hh;
    const std::int64_t r = alongY ? std::int64_t{hh} - cr : std::int64_t{hw} - cr;
    const double rd = static_cast<double>(r);
    const double alongAxis = std::fabs(rd * std::cos(theta)) + cr;
    const double across = std::fabs(rd * std::sin(theta)) + cr;
    if (alongY) {
        return {RoundToInt32(across), RoundToInt32(alongAxis)};
    }
    return {RoundToInt32(alongAxis), RoundToInt32(across)};
}

// The rectangle with half sizes hw and hh (of the inner rectangle, for a rounded
// one), grown by the corner radius cr (0 for a plain rectangle: adding 0.0 leaves
// every candidate as it is).
HalfExtents Corners(std::int64_t hw, std::int64_t hh, std::int32_t cr, double theta)
{
    const double w = static_cast<double>(hw);
    const double h = static_cast<double>(hh);
    const std::int32_t r = RoundToInt32(std::sqrt(h * h + w * w));
    double phi = 0.0;
    if (hw != 0) {
        phi = std::atan(h / w);
    } else if (hh > 0) {
        phi = std::numbers::pi / 2;
    } else if (hh < 0) {
        phi = -std::numbers::pi / 2;
    }
    const double a1 = theta + phi;
    const double a2 = theta - phi;

    HalfExtents e{};
    e.ex = RoundToInt32(std::fabs(r * std::cos(a1)) + cr);
    const double ex2 = std::fabs(r * std::cos(a2)) + cr;
    if (ex2 > e.ex) {
        e.ex = RoundToInt32(ex2);
    }
    e.ey = RoundToInt32(std::fabs(r * std::sin(a1)) + cr);
    const double ey2 = std::fabs(r * std::sin(a2)) + cr;
    if (ey2 > e.ey) {
        e.ey = RoundToInt32(ey2);
    }
    return e;
}

HalfExtents RoundedRectangle(std::int32_t hw, std::int32_t hh, double theta)
{
    const std::int32_t cr = hw < hh ? RoundToInt32(hw / 2.0) : RoundToInt32(hh / 2.0);
    return Corners(std::int64_t{hw} - cr, std::int64_t{hh} - cr, cr, theta);
}

using EllipseFunction = HalfExtents (*)(std::int32_t, std::int32_t, double);

HalfExtents HalfExtentsWith(EllipseFunction ellipse, std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                            std::int32_t rotationTenths)
{
    const std::int32_t hw = RoundToInt32(width / 2.0);
    const std::int32_t hh = RoundToInt32(height / 2.0);
    switch (shapeKind) {
    case kShapeEllipse:
    case kShapeEllipseToo: return ellipse(hw, hh, PadAngle(rotationTenths));
    case kShapeOval: return Oval(hw, hh, PadAngle(rotationTenths));
    case kShapeRectangle: return Corners(hw, hh, 0, PadAngle(rotationTenths));
    case kShapeRoundedRectangle: return RoundedRectangle(hw, hh, PadAngle(rotationTenths));
    default: return {0, 0};
    }
}

} // namespace

HalfExtents PadHalfExtents(std::int32_t shapeKind, std::int32_t width, std::int32_t height, std::int32_t rotationTenths)
{
    return HalfExtentsWith(EllipseTabulated, shapeKind, width, height, rotationTenths);
}

namespace detail {

HalfExtents PadHalfExtentsDirect(std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                                 std::int32_t rotationTenths)
{
    return HalfExtentsWith(EllipseDirect, shapeKind, width, height, rotationTenths);
}

} // namespace detail

} // namespace tavrel
