#pragma once
// Reading the number texts of the component table back, as the insertion file's
// bottom sections and section selection need them.
//
// A number text is: optional spaces, an optional sign, digits, optionally the
// regional decimal separator and more digits, optional spaces ("12.50", "-3,40",
// "-1", " .5"). Nothing else reads as a number; in particular a "." is not taken
// for a decimal point when the separator is ",".

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// The negated value of a number text in general number form: at most 15
// significant digits (more are rounded, an exact half away from zero), no
// trailing zeros after the separator, no separator for a whole number, one "0"
// before the separator of a magnitude below 1, no digit grouping, a leading "-"
// when negative, and a zero written "0" without a sign. So 12.50 gives -12.5,
// 25.00 gives -25, -3.40 gives 3.4, 0.00 gives 0 and 0.50 gives -0.5.
// nullopt when the text does not read as a number.
std::optional<std::string> NegatedGeneralNumber(std::string_view text, char decimalSeparator);

// A truth-value cell: true when the text reads as a number other than zero
// ("-1"); false for zero and for a text that does not read as a number.
bool ReadsAsTrue(std::string_view text, char decimalSeparator);

} // namespace tavrel
