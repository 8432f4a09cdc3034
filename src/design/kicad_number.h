#pragma once
// Exact decimal numbers of KiCad board files. A number is held as an integer
// count of billionths of its unit (a picometre for millimetres, a nanodegree for
// degrees), so that converting to database units (100000 to the millimetre) or
// to tenths of a degree rounds the decimal text itself, never a binary float.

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
    NotANumber,  // not of the form [sign] digits [. digits] [e [sign] digits]
    OutOfRange,  // a magnitude of 1e9 or more
};

/// Parses text as a decimal number into billionths of its unit. Digits past the
/// ninth decimal are folded in by rounding to odd: the result is then never an
/// exact tie of a coarser step unless the text was, so later rounding still
/// lands on the right side of a half unit.
NumberFault ParseBillionths(std::string_view text, std::int64_t& billionths);

/// value / step rounded to the nearest integer, a tie going to the even one.
/// step is positive.
std::int64_t RoundDivToEven(std::int64_t value, std::int64_t step);

/// A value in billionths of a millimetre, held as a double (the result of a
/// turn), rounded to database units: exactly when it is a whole number of
/// billionths, else by the double quotient, ties to even.
double RoundBillionthsToUnits(double billionths);

/// An angle in billionths of a degree as tenths of a degree in [0, 3600).
std::int32_t AngleToTenths(std::int64_t billionths);

} // namespace tavrel::kicad
