#include "design/kicad/kicad_number.h"

#include "base/text_helpers.h"

#include <cmath>
#include <cstddef>

namespace tavrel::kicad {

namespace {

constexpr std::uint64_t kMagnitudeLimit = 1'000'000'000'000'000'000ULL; // 1e9 units

} // namespace

NumberFault ParseBillionthsGeneral(std::string_view text, std::int64_t& billionths)
{
    // Everything else: exponents, a plus sign, long digit runs, faults.
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t intBegin = i;
    while (i < n && IsAsciiDigit(text[i])) {
        ++i;
    }
    const std::size_t intEnd = i;
    std::size_t fracBegin = i;
    std::size_t fracEnd = i;
    if (i < n && text[i] == '.') {
        fracBegin = ++i;
        while (i < n && IsAsciiDigit(text[i])) {
            ++i;
        }
        fracEnd = i;
    }
    if (intEnd == intBegin && fracEnd == fracBegin) {
        return NumberFault::NotANumber;
    }
    // The exponent saturates: anything past a few hundred is out of range (or
    // zero) whatever the digits, and the count must not overflow.
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        if (i == n || !IsAsciiDigit(text[i])) {
            return NumberFault::NotANumber;
        }
        while (i < n && IsAsciiDigit(text[i])) {
            if (exponent < 100000) {
                exponent = exponent * 10 + (text[i] - '0');
            }
            ++i;
        }
        if (expNegative) {
            exponent = -exponent;
        }
    }
    if (i != n) {
        return NumberFault::NotANumber;
    }

    // Digit k of the whole digit run (integer digits then fraction digits)
    // weighs 10^(kept - 1 - k) billionths; digits from index `kept` on fall below
    // one billionth.
    const long digitCount = static_cast<long>((intEnd - intBegin) + (fracEnd - fracBegin));
    const long kept = static_cast<long>(intEnd - intBegin) + exponent + 9;
    std::uint64_t magnitude = 0;
    bool dropped = false;
    long k = 0;
    auto take = [&](char c) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (k < kept) {
            if (magnitude > (kMagnitudeLimit - digit) / 10) {
                return false;
            }
            magnitude = magnitude * 10 + digit;
        } else if (digit != 0) {
            dropped = true;
        }
        ++k;
        return true;
    };
    for (std::size_t j = intBegin; j < intEnd; ++j) {
        if (!take(text[j])) {
            return NumberFault::OutOfRange;
        }
    }
    for (std::size_t j = fracBegin; j < fracEnd; ++j) {
        if (!take(text[j])) {
            return NumberFault::OutOfRange;
        }
    }
    // Trailing zeros implied by a large exponent.
    for (long z = digitCount; z < kept && magnitude != 0; ++z) {
        if (magnitude > kMagnitudeLimit / 10) {
            return NumberFault::OutOfRange;
        }
        magnitude *= 10;
    }
    if (magnitude >= kMagnitudeLimit) {
        return NumberFault::OutOfRange;
    }
    if (dropped) {
        magnitude |= 1; // rounding to odd keeps the dropped digits' side of a tie
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    billionths = negative ? -value : value;
    return NumberFault::None;
}

std::int32_t AngleToTenths(std::int64_t billionths)
{
    std::int64_t tenths = RoundDivToEven(billionths, kBillionthsPerTenth) % 3600;
    if (tenths < 0) {
        tenths += 3600;
    }
    return static_cast<std::int32_t>(tenths);
}

} // namespace tavrel::kicad
