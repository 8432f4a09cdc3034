#pragma once
// Integer arithmetic for exact decimal numbers: what the readers and the panel
// layer do with decimal text is done on whole numbers of a small step, never on
// binary floats, so that every build rounds the same text the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

/// value / 10^decimals as the shortest exact decimal text: no trailing zeros,
/// and no point for a whole number (150000 with 5 decimals is "1.5").
inline std::string ExactDecimalText(std::int64_t value, int decimals)
{
    std::int64_t step = 1;
    for (int i = 0; i < decimals; ++i) {
        step *= 10;
    }
    std::string text = value < 0 ? "-" : "";
    const std::int64_t magnitude = value < 0 ? -value : value;
    text += std::to_string(magnitude / step);
    const std::int64_t fraction = magnitude % step;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += '.';
        text += digits;
    }
    return text;
}

/// A decimal text around its sign and point: "-12.5" is negative, "12" and
/// "5"; "3" has no fraction. Only a leading '-' is taken for a sign; whether
/// the parts are digits, and how many, is for the caller to check.
struct DecimalParts {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

inline DecimalParts SplitDecimal(std::string_view text)
{
    DecimalParts parts;
    parts.negative = text.starts_with('-');
    if (parts.negative) {
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    parts.whole = text.substr(0, point);
    parts.fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    return parts;
}

/// value with the first `decimals` digits of `fraction` (ASCII digits) put
/// after it, missing digits read as 0: (12, "5", 3) is 12500. What lies past
/// them, and the range, are the caller's.
constexpr std::int64_t WithFractionDigits(std::int64_t value, std::string_view fraction, int decimals)
{
    for (int i = 0; i < decimals; ++i) {
        value = value * 10 + (i < static_cast<int>(fraction.size()) ? fraction[static_cast<std::size_t>(i)] - '0' : 0);
    }
    return value;
}

} // namespace tavrel
