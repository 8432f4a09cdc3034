#pragma once
// How a component places its package: the writers agree on parts that are not
// mirrored and differ on mirrored ones (docs/ipc2581-mapping.md, D5).

#include <cmath>
#include <cstdint>
#include <utility>

namespace tavrel::ipc2581 {

struct Placement {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int32_t rotation = 0; // tenths, normalised
    double degrees = 0;
    bool mirror = false;
};

// For a mirrored part: A turns, then negates x; K negates y, then turns by -r;
// B negates x, then turns.
enum class Convention { A, K, B };

// A point turned counter-clockwise by tenths (degrees for other than quarter turns).
inline std::pair<double, double> Turn(std::int32_t tenths, double degrees, double x, double y)
{
    switch (tenths) {
    case 0: return {x, y};
    case 900: return {-y, x};
    case 1800: return {-x, -y};
    case 2700: return {y, -x};
    default: {
        const double a = degrees * (3.141592653589793 / 180.0);
        return {x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
    }
    }
}

// (x, y) of a package point placed by a component under a mirror convention.
inline std::pair<double, double> Transform(const Placement& p, Convention c, double x, double y)
{
    std::pair<double, double> t;
    if (!p.mirror) {
        t = Turn(p.rotation, p.degrees, x, y);
    } else if (c == Convention::A) { // turn, then negate x
        t = Turn(p.rotation, p.degrees, x, y);
        t.first = -t.first;
    } else if (c == Convention::K) { // negate y, then turn by -r
        t = Turn((3600 - p.rotation) % 3600, -p.degrees, x, -y);
    } else { // negate x, then turn
        t = Turn(p.rotation, p.degrees, -x, y);
    }
    return {static_cast<double>(p.x) + t.first, static_cast<double>(p.y) + t.second};
}

// The rotation a machine wants: as seen from the top, a bottom part being its
// package flipped about its own x axis.
inline std::int32_t ServedRotation(const Placement& p, Convention c)
{
    std::int32_t r = p.rotation;
    if (p.mirror) {
        switch (c) {
        case Convention::A: r = 1800 - r; break;
        case Convention::K: r = -r; break;
        case Convention::B: r = 1800 + r; break;
        }
    }
    r %= 3600;
    return r < 0 ? r + 3600 : r;
}

} // namespace tavrel::ipc2581
