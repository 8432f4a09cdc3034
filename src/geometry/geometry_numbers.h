#pragma once
// The number conventions that every geometry result depends on. The extents and
// reference points must match the insertion files made before, to the unit, so
// pi, the degree conversion and the rounding are fixed here once.

#include <cfloat>
#include <cstdint>
#include <limits>

namespace tavrel {

// Pi to 15 digits, not more precisely: the last hundredth of a coordinate
// depends on it, and a file must not change for the same board.
inline constexpr double kPi = 3.14159265358979;

// Degrees to radians: the product first, then the quotient, in double precision.
inline double Rad(double degrees)
{
    const double product = degrees * kPi;
    return product / 180.0;
}

// Rounds to the nearest integer, a value exactly half-way going to the even one
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), on the exact double value: the result of
// std::nearbyint under the default rounding mode. A result outside the int32
// range saturates at its limit and NaN gives 0, so that no input can make the
// conversion undefined.
//
// Inline and without a library call because the ellipse sampling rounds 722
// times per pad: adding and taking away 1.5 * 2^52 leaves the sum in
// [2^52, 2^53), where the spacing of doubles is 1, so the addition itself rounds
// to the nearest integer, ties to even. Exact for |value| < 2^51, far more than
// the int32 range needs; it relies on double arithmetic without excess
// precision and on no reassociation of floating-point sums (no -ffast-math).
inline std::int32_t RoundToInt32(double value)
{
    static_assert(FLT_EVAL_METHOD == 0, "the rounding needs double arithmetic without excess precision");
    constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52
    if (value >= -2147483648.5 && value < 2147483647.5) {
        const double shifted = value + kShift;
        return static_cast<std::int32_t>(shifted - kShift);
    }
    if (value != value) {
        return 0; // NaN
    }
    return value > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

} // namespace tavrel
