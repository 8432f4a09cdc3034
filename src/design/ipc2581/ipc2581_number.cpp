#include "design/ipc2581/ipc2581_number.h"

#include "base/exact_decimal.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tavrel::ipc2581 {
namespace {

// Fifteen digits kept and one folded in stay below 1e16, which times 254 fits.
constexpr std::int64_t kMantissaLimit = 100'000'000'000'000;
constexpr std::int64_t kResultLimit = std::int64_t{1} << 40; // far past 32 bits, far below overflow

// mantissa · factor · 10^power, rounded half to even; OutOfRange past kResultLimit.
NumberFault Scale(const Decimal& d, std::int64_t factor, std::int32_t power, std::int64_t& result)
{
    const std::int64_t m = d.mantissa * factor; // |m| < 2.6e18
    if (m == 0) {
        result = 0;
        return NumberFault::None;
    }
    if (power >= 0) {
        std::int64_t v = m < 0 ? -m : m;
        for (std::int32_t i = 0; i < power; ++i) {
            if (v > kResultLimit) {
                return NumberFault::OutOfRange;
            }
            v *= 10;
        }
        if (v > kResultLimit) {
            return NumberFault::OutOfRange;
        }
        result = m < 0 ? -v : v;
        return NumberFault::None;
    }
    if (power < -18) { // 10^19 exceeds twice any |m|: below half a unit
        result = 0;
        return NumberFault::None;
    }
    std::int64_t step = 1;
    for (std::int32_t i = 0; i < -power; ++i) {
        step *= 10;
    }
    result = RoundDivToEven(m, step);
    return std::llabs(result) > kResultLimit ? NumberFault::OutOfRange : NumberFault::None;
}

} // namespace

NumberFault ParseDecimal(std::string_view text, Decimal& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    std::int64_t m = 0;
    std::int64_t exponent = 0;
    bool digits = false;
    bool sticky = false;
    auto digit = [&](char c, bool fraction) {
        digits = true;
        if (m < kMantissaLimit) {
            m = m * 10 + (c - '0');
            exponent -= fraction ? 1 : 0;
        } else {
            sticky = sticky || c != '0';
            exponent += fraction ? 0 : 1;
        }
    };
    while (p != end && *p >= '0' && *p <= '9') {
        digit(*p++, false);
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && *p >= '0' && *p <= '9') {
            digit(*p++, true);
        }
    }
    if (!digits) {
        return NumberFault::NotANumber;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == '-' || *p == '+')) {
            negativeExponent = *p == '-';
            ++p;
        }
        if (p == end) {
            return NumberFault::NotANumber;
        }
        std::int64_t e = 0;
        while (p != end && *p >= '0' && *p <= '9') {
            e = e < 100000 ? e * 10 + (*p - '0') : e;
            ++p;
        }
        exponent += negativeExponent ? -e : e;
    }
    if (p != end) {
        return NumberFault::NotANumber;
    }
    if (sticky) {
        m = m * 10 + 1;
        exponent -= 1;
    }
    if (m == 0) {
        exponent = 0;
    }
    if (exponent > 1000 || exponent < -1000) {
        if (exponent > 0) {
            return NumberFault::OutOfRange;
        }
        m = 0;
        exponent = 0;
    }
    value.mantissa = negative ? -m : m;
    value.exponent = static_cast<std::int32_t>(exponent);
    return NumberFault::None;
}

NumberFault LengthToUnits(std::string_view text, Unit unit, std::int32_t& units)
{
    Decimal d;
    NumberFault fault = ParseDecimal(text, d);
    if (fault != NumberFault::None) {
        return fault;
    }
    // 1 mm = 10^5 units, 1 micron = 10^2, 1 inch = 254 · 10^4.
    const std::int64_t factor = unit == Unit::Inch ? 254 : 1;
    const std::int32_t power = d.exponent + (unit == Unit::Millimetre ? 5 : unit == Unit::Micron ? 2 : 4);
    std::int64_t result = 0;
    fault = Scale(d, factor, power, result);
    if (fault != NumberFault::None) {
        return fault;
    }
    if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max()) {
        return NumberFault::OutOfRange;
    }
    units = static_cast<std::int32_t>(result);
    return NumberFault::None;
}

NumberFault AngleToTenths(std::string_view text, std::int32_t& tenths)
{
    Decimal d;
    NumberFault fault = ParseDecimal(text, d);
    if (fault != NumberFault::None) {
        return fault;
    }
    std::int64_t result = 0;
    fault = Scale(d, 1, d.exponent + 1, result);
    if (fault != NumberFault::None) {
        return fault;
    }
    result %= 3600;
    tenths = static_cast<std::int32_t>(result < 0 ? result + 3600 : result);
    return NumberFault::None;
}

double DecimalToDouble(const Decimal& value)
{
    return static_cast<double>(value.mantissa) * std::pow(10.0, value.exponent);
}

} // namespace tavrel::ipc2581
