#pragma once
// Integer arithmetic for exact decimal numbers: what the readers and the panel
// layer do with decimal text is done on whole numbers of a small step, never on
// binary floats, so that every build rounds the same text the same way.

#include <cstdint>

namespace tavrel {

/// value / step rounded to the nearest integer, a tie going to the even one.
/// step is positive; callers keep |value| far below the int64 limit.
constexpr std::int64_t RoundDivToEven(std::int64_t value, std::int64_t step)
{
    const bool negative = value < 0;
    const std::int64_t magnitude = negative ? -value : value;
    std::int64_t quotient = magnitude / step;
    const std::int64_t rest = magnitude % step;
    if (2 * rest > step || (2 * rest == step && (quotient & 1) != 0)) {
        ++quotient;
    }
    return negative ? -quotient : quotient;
}

} // namespace tavrel
