#pragma once
// Exact decimal numbers of KiCad board files. A number is held as an integer
// count of billionths of its unit (a picometre for millimetres, a nanodegree for
// degrees), so that converting to database units (100000 to the millimetre) or
// to tenths of a degree rounds the decimal text itself, never a binary float.

#include "base/exact_decimal.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace tavrel::kicad {

inline constexpr std::int64_t kBillion = 1'000'000'000;
// Billionths of a millimetre in one database unit (1e-5 mm).
inline constexpr std::int64_t kBillionthsPerUnit = 10'000;
// Billionths of a degree in one tenth of a degree.
inline constexpr std::int64_t kBillionthsPerTenth = 100'000'000;

enum class NumberFault {
    None,
    NotANumber, // not of the form [sign] digits [. digits] [e [sign] digits]
    OutOfRange, // a magnitude of 1e9 or more
};

/// Parses text as a decimal number into billionths of its unit. Digits past the
/// ninth decimal are folded in by rounding to odd: the result is then never an
/// exact tie of a coarser step unless the text was, so later rounding still
/// lands on the right side of a half unit.
/// The same for every form (exponents, a plus sign, long digit runs, faults).
NumberFault ParseBillionthsGeneral(std::string_view text, std::int64_t& billionths);

// What boards hold, [-]digits[.digits] with at most nine digits on either side,
// is read here inline; everything else goes to the general reading.
inline NumberFault ParseBillionths(std::string_view text, std::int64_t& billionths)
{
    static constexpr std::int64_t kScale[10] = {1'000'000'000, 100'000'000, 10'000'000, 1'000'000, 100'000,
                                                10'000,        1'000,       100,        10,        1};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    const char* const intBegin = p;
    std::int64_t whole = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - intBegin < 9) {
        whole = whole * 10 + (*p - '0');
        ++p;
    }
    std::int64_t value = whole * 1'000'000'000;
    bool digits = p != intBegin;
    if (p != end && *p == '.') {
        ++p;
        const char* const fracBegin = p;
        std::int64_t fraction = 0;
        while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - fracBegin < 9) {
            fraction = fraction * 10 + (*p - '0');
            ++p;
        }
        value += fraction * kScale[p - fracBegin];
        digits = digits || p != fracBegin;
    }
    if (p == end && digits) {
        billionths = negative ? -value : value;
        return NumberFault::None;
    }
    return ParseBillionthsGeneral(text, billionths);
}

/// A value in billionths of a millimetre, held as a double (the result of a
/// turn), rounded to database units: exactly when it is a whole number of
/// billionths, else by the double quotient, ties to even.
inline double RoundBillionthsToUnits(double billionths)
{
    // Whole billionths below 2^53 are exact in a double: round them as integers.
    if (std::fabs(billionths) < 9.0e15) {
        const auto whole = static_cast<std::int64_t>(billionths);
        if (static_cast<double>(whole) == billionths) {
            return static_cast<double>(RoundDivToEven(whole, kBillionthsPerUnit));
        }
    }
    const double quotient = billionths / static_cast<double>(kBillionthsPerUnit);
    // Below 2^52 adding and taking away 2^52 rounds to a whole number, ties to
    // even, as nearbyint does in the default rounding mode, without the call.
    constexpr double kTwo52 = 4503599627370496.0;
    if (std::fabs(quotient) < kTwo52) {
        const double rounded = (std::fabs(quotient) + kTwo52) - kTwo52;
        return std::copysign(rounded, quotient);
    }
    return std::nearbyint(quotient);
}

/// An angle in billionths of a degree as tenths of a degree in [0, 3600).
std::int32_t AngleToTenths(std::int64_t billionths);

} // namespace tavrel::kicad
