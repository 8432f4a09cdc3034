#pragma once
// The number conventions that every geometry result depends on. The extents and
// reference points must match the insertion files made before, to the unit, so
// pi, the degree conversion and the rounding are fixed here once.

#include <cstdint>

namespace tavrel {

// Pi as the geometry has always used it: this 15-digit value, not a more precise one.
inline constexpr double kPi = 3.14159265358979;

// Degrees to radians: the product first, then the quotient, in double precision.
inline double Rad(double degrees)
{
    const double product = degrees * kPi;
    return product / 180.0;
}

// Rounds to the nearest integer, a value exactly half-way going to the even one
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), on the exact double value. A result outside
// the int32 range saturates at its limit and NaN gives 0, so that no input can
// make the conversion undefined.
std::int32_t RoundToInt32(double value);

} // namespace tavrel
