#pragma once
// Exact decimal numbers of IPC-2581 files. A number's text is read as an
// integer and a power of ten, so that a length becomes database units (100000
// to the millimetre) and an angle tenths of a degree by rounding the decimal
// text itself, a value exactly half-way going to the even unit; no binary
// floating point enters the conversion.

#include <cstdint>
#include <string_view>

namespace tavrel::ipc2581 {

enum class Unit { Millimetre, Micron, Inch };

enum class NumberFault {
    None,
    NotANumber, // not [sign] digits [. digits] [e [sign] digits]
    OutOfRange, // beyond 32-bit database units (or tenths of a degree)
};

/// The text as a decimal: value = mantissa · 10^exponent. Digits past the
/// fifteenth significant one are folded into the last by rounding to odd, so
/// they still decide which side of a half unit a value lies on.
struct Decimal {
    std::int64_t mantissa = 0;
    std::int32_t exponent = 0;
};
NumberFault ParseDecimal(std::string_view text, Decimal& value);

/// A length in the given unit as database units, within 32 bits.
NumberFault LengthToUnits(std::string_view text, Unit unit, std::int32_t& units);

/// An angle in degrees as tenths of a degree in [0, 3600).
NumberFault AngleToTenths(std::string_view text, std::int32_t& tenths);

/// The decimal as a double, for turns by angles that are no quarter turn.
double DecimalToDouble(const Decimal& value);

} // namespace tavrel::ipc2581
