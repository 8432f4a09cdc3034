#include "corrections/correction_math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tavrel {
namespace {

constexpr double kUnitsPerMm = 100000.0;

// cos θ and sin θ, exact at the quarter turns, where most parts sit: an
// offset there must not pick up a stray database unit.
void CosSin(std::int32_t tenths, double& c, double& s)
{
    const std::int32_t turn = ((tenths % 3600) + 3600) % 3600;
    switch (turn) {
    case 0: c = 1, s = 0; return;
    case 900: c = 0, s = 1; return;
    case 1800: c = -1, s = 0; return;
    case 2700: c = 0, s = -1; return;
    default: break;
    }
    const double radians = turn / 10.0 * std::numbers::pi / 180.0;
    c = std::cos(radians);
    s = std::sin(radians);
}

// Held to the int32 range; `moved` is what it would be without.
std::int32_t Moved(std::int32_t value, double byUnits, double& moved)
{
    moved = std::round(static_cast<double>(value) + byUnits); // halves away from zero
    return static_cast<std::int32_t>(std::clamp(moved, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

} // namespace

CorrectedPlacement ApplyCorrection(const CorrectionRule& rule, DbPoint point, std::int32_t rotationTenths, bool bottom)
{
    CorrectedPlacement out;
    const std::int64_t theta = std::int64_t{rotationTenths} * (kMicroPerDegree / 10);
    out.angleMicro = bottom ? theta - rule.rotationMicro : theta + rule.rotationMicro;
    out.rotationTenths = TenthsOfMicro(out.angleMicro);

    const double dx = rule.dx * kUnitsPerMm;
    const double dy = rule.dy * kUnitsPerMm;
    double ox = dx;
    double oy = dy;
    if (!rule.boardFrame) {
        double c = 1;
        double s = 0;
        CosSin(rotationTenths, c, s); // θ before the rule's own turn
        ox = bottom ? dx * c + dy * s : dx * c - dy * s;
        oy = bottom ? dx * s - dy * c : dx * s + dy * c;
    }
    out.point = {Moved(point.x, ox, out.movedX), Moved(point.y, oy, out.movedY)};
    return out;
}

std::int32_t TenthsOfMicro(std::int64_t micro)
{
    constexpr std::int64_t kMicroPerTenth = kMicroPerDegree / 10;
    const std::int64_t magnitude = micro < 0 ? -micro : micro;
    const std::int64_t tenths = (magnitude + kMicroPerTenth / 2) / kMicroPerTenth;
    const std::int64_t clamped = std::min<std::int64_t>(tenths, std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(micro < 0 ? -clamped : clamped);
}

} // namespace tavrel
