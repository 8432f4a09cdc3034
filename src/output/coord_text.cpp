#include "output/coord_text.h"

#include <bit>
#include <cstdint>

namespace tavrel {
namespace {

constexpr std::uint64_t kPowersOfTen[] = {
    1ULL,        10ULL,        100ULL,        1000ULL,        10000ULL,        100000ULL,        1000000ULL,
    10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
};

// n / 10^places rounded to an integer, an exact half going up (away from zero:
// the caller works on the magnitude).
std::uint64_t DropDigitsHalfUp(std::uint64_t n, int places)
{
    if (places <= 0) {
        return n;
    }
    const std::uint64_t divisor = kPowersOfTen[places];
    const std::uint64_t quotient = n / divisor;
    return (n % divisor) * 2 >= divisor ? quotient + 1 : quotient;
}

std::string FixedTwoDecimals(std::int32_t value, double divisor, char decimalSeparator)
{
    const float single = static_cast<float>(static_cast<double>(value) / divisor);
    const bool negative = single < 0.0f;

    // The float's exact magnitude is mantissa / 2^shift. For these inputs it lies
    // between 1 / 100000 > 2^-17 and 2^31 / 2540 < 2^20, so the float is normal,
    // 4 <= shift <= 40, and the decimal exponent below runs from -5 to 6.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(single) & 0x7FFFFFFFU;
    std::uint64_t hundredths = 0;
    if (bits != 0) {
        const std::uint64_t mantissa = (bits & 0x7FFFFFU) | 0x800000U;
        const int shift = 150 - static_cast<int>(bits >> 23);

        // Seven significant digits: the value in units of 10^-places, where
        // 10^(6 - places) <= value < 10^(7 - places).
        int places = 0;
        const std::uint64_t whole = mantissa >> shift;
        if (whole != 0) {
            int digits = 1;
            while (digits < 7 && whole >= kPowersOfTen[digits]) {
                ++digits;
            }
            places = 7 - digits;
        } else {
            int zeros = 1; // the first significant digit is the zeros-th after the point
            while ((mantissa * kPowersOfTen[zeros]) >> shift == 0) {
                ++zeros;
            }
            places = 6 + zeros;
        }
        // mantissa < 2^24 and places <= 12: the product stays below 2^64. Adding
        // the bit below the units and halving rounds an exact half up.
        const std::uint64_t scaled = mantissa * kPowersOfTen[places];
        const std::uint64_t seven = ((scaled >> (shift - 1)) + 1) >> 1;

        // Hundredths.
        hundredths = places >= 2 ? DropDigitsHalfUp(seven, places - 2) : seven * kPowersOfTen[2 - places];
    }

    // At most "-845466.xx": the text stays within the string's own buffer.
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    const std::uint64_t cents = hundredths % 100;
    *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + cents / 10);
    *--p = decimalSeparator;
    std::uint64_t units = hundredths / 100;
    do {
        *--p = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (negative && hundredths != 0) {
        *--p = '-';
    }
    return std::string(p, end);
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
