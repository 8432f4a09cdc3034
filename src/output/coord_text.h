#pragma once
// Coordinates in database units as the two-decimal text of the component table and
// the insertion file: 2540 units to the mil, 100000 to the millimetre.
//
// The conversion keeps a single-precision step, so that the file's hundredths
// are the same for the same board on every build and platform:
//   1. the exact double quotient value / 2540 (or / 100000);
//   2. rounded to float (nearest, ties to even);
//   3. the float's exact value read at 7 significant digits;
//   4. that rounded to hundredths.
// Steps 3 and 4 both break an exact tie away from zero, so one rule holds for the
// whole conversion and a negative value is always the positive text with "-":
// DbToMils(31356617) is exactly 12345.125 as a float and gives 12345.13.
// DbToMm(500) is 0.004999999888... as a float, reads 0.005000000 and gives 0.01.
// A negative value that rounds to zero is written "0.00": a zero has no sign.
//
// Both are decimal arithmetic on the float's exact binary value, so no run-time
// library's printf rounding takes part.

#include <cstdint>
#include <string>

namespace tavrel {

// "1234.57" for 3135795; at least one digit before the separator, exactly two after.
std::string DbToMils(std::int32_t value, char decimalSeparator);
std::string DbToMm(std::int32_t value, char decimalSeparator);

} // namespace tavrel
