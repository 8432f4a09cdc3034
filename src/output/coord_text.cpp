#include "output/coord_text.h"

#include <cmath>

namespace tavrel {
namespace {

// unsigned __int128 is a GCC/Clang extension; __extension__ keeps -Wpedantic quiet.
__extension__ typedef unsigned __int128 Wide;

Wide PowerOf(unsigned base, int exponent)
{
    Wide result = 1;
    for (int i = 0; i < exponent; ++i) {
        result *= base;
    }
    return result;
}

int DigitCount(Wide n)
{
    int count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

// n / 10^places rounded to an integer, an exact half going up (away from zero:
// the caller works on the magnitude).
Wide DropDigitsHalfUp(Wide n, int places)
{
    if (places <= 0) {
        return n;
    }
    const Wide divisor = PowerOf(10, places);
    const Wide quotient = n / divisor;
    const Wide remainder = n % divisor;
    return remainder * 2 >= divisor ? quotient + 1 : quotient;
}

std::string FixedTwoDecimals(std::int32_t value, double divisor, char decimalSeparator)
{
    const float single = static_cast<float>(static_cast<double>(value) / divisor);
    const bool negative = single < 0.0f;
    const float magnitude = std::fabs(single);

    // The float's exact value as digits / 10^scale. A float is m * 2^e with m below
    // 2^24; for these inputs |value| / 100000 >= 1e-5 > 2^-17, so e >= -40, and
    // m * 5^40 < 2^24 * 5^40 < 2^118 fits the 128-bit integer.
    Wide digits = 0;
    int scale = 0;
    if (magnitude != 0.0f) {
        int exponent = 0;
        const float fraction = std::frexp(magnitude, &exponent);  // [0.5, 1) * 2^exponent
        const Wide mantissa = static_cast<Wide>(std::ldexp(fraction, 24));
        const int binaryExponent = exponent - 24;
        if (binaryExponent >= 0) {
            digits = mantissa << binaryExponent;
        } else {
            digits = mantissa * PowerOf(5, -binaryExponent);
            scale = -binaryExponent;
        }
    }

    // Seven significant digits.
    const int excess = DigitCount(digits) - 7;
    if (excess > 0) {
        digits = DropDigitsHalfUp(digits, excess);
        scale -= excess;
    }
    // Hundredths.
    Wide hundredths = 0;
    if (scale >= 2) {
        hundredths = DropDigitsHalfUp(digits, scale - 2);
    } else {
        hundredths = digits * PowerOf(10, 2 - scale);
    }

    const unsigned long long all = static_cast<unsigned long long>(hundredths);
    const unsigned long long cents = all % 100;
    std::string text;
    if (negative && all != 0) {
        text.push_back('-');
    }
    text += std::to_string(all / 100);
    text.push_back(decimalSeparator);
    text.push_back(static_cast<char>('0' + cents / 10));
    text.push_back(static_cast<char>('0' + cents % 10));
    return text;
}

} // namespace

std::string DbToMils(std::int32_t value, char decimalSeparator)
{
    return FixedTwoDecimals(value, 2540.0, decimalSeparator);
}

std::string DbToMm(std::int32_t value, char decimalSeparator)
{
    return FixedTwoDecimals(value, 100000.0, decimalSeparator);
}

} // namespace tavrel
