#include "output/coord_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tavrel {
namespace {

TEST(CoordText, ConversionsInBothUnits)
{
    struct Row {
        std::int32_t units;
        const char* mils;
        const char* mm;
    };
    const std::vector<Row> rows = {
        {0, "0.00", "0.00"},
        {1270, "0.50", "0.01"},
        {2540, "1.00", "0.03"},
        {-5080, "-2.00", "-0.05"},
        {12345, "4.86", "0.12"},
        {100000, "39.37", "1.00"},
        {3135795, "1234.57", "31.36"}, // float 1234.5649414... reads 1234.565 at 7 digits
        {25400000, "10000.00", "254.00"},
        {500, "0.20", "0.01"},    // mm: float 0.0049999999 reads 0.005000000
        {1500, "0.59", "0.02"},   // mm: float 0.0149999997 reads 0.01500000
        {-500, "-0.20", "-0.01"}, // the same halves, away from zero
        {2147483647, "845466.00", "21474.84"},
        {-2147483647 - 1, "-845466.00", "-21474.84"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.units);
        EXPECT_EQ(DbToMils(row.units, '.'), row.mils);
        EXPECT_EQ(DbToMm(row.units, '.'), row.mm);
    }
}

TEST(CoordText, AnExactTieAtSevenDigitsGoesAwayFromZero)
{
    // 31356617 / 2540 = 12345.12480..., whose float is exactly 12345.125: a tie at
    // seven significant digits, broken away from zero like the hundredths step.
    EXPECT_EQ(DbToMils(31356617, '.'), "12345.13");
    EXPECT_EQ(DbToMils(-31356617, '.'), "-12345.13");
}

TEST(CoordText, ASmallNegativeValueRoundingToZeroHasNoSign)
{
    EXPECT_EQ(DbToMils(-1, '.'), "0.00");
    EXPECT_EQ(DbToMils(-12, '.'), "0.00");  // -0.0047 mils
    EXPECT_EQ(DbToMils(-13, '.'), "-0.01"); // -0.0051 mils
    EXPECT_EQ(DbToMm(-499, '.'), "0.00");
}

TEST(CoordText, UsesTheGivenDecimalSeparator)
{
    EXPECT_EQ(DbToMils(1270, ','), "0,50");
    EXPECT_EQ(DbToMils(-3135795, ','), "-1234,57");
    EXPECT_EQ(DbToMm(25400000, ','), "254,00");
}

// An independent reading of the same rule: the C library's exact decimal
// expansion of the float (glibc prints every digit of a binary value), rounded by
// hand at seven significant digits and then at hundredths, halves up on the
// magnitude.
std::string Reference(std::int32_t value, double divisor)
{
    const float single = static_cast<float>(static_cast<double>(value) / divisor);
    const double magnitude = std::fabs(static_cast<double>(single));
    long long hundredths = 0;
    if (magnitude != 0.0) {
        char exact[128];
        std::snprintf(exact, sizeof exact, "%.60e", magnitude); // d.ddd...e+XX, exact for a float
        const std::string text = exact;
        const int exponent = std::atoi(text.c_str() + text.find('e') + 1);
        const std::string digits = text.substr(0, 1) + text.substr(2, 60);
        long long seven = std::atoll(digits.substr(0, 7).c_str()) + (digits[7] >= '5' ? 1 : 0);
        // The value is seven * 10^(exponent - 6); in hundredths seven * 10^(exponent - 4).
        const int shift = exponent - 4;
        if (shift >= 0) {
            hundredths = seven;
            for (int i = 0; i < shift; ++i) {
                hundredths *= 10;
            }
        } else if (-shift <= 9) {
            long long divisorPower = 1;
            for (int i = 0; i < -shift; ++i) {
                divisorPower *= 10;
            }
            hundredths = (seven + divisorPower / 2) / divisorPower;
        }
    }
    char out[64];
    std::snprintf(out, sizeof out, "%s%lld.%02lld", single < 0 && hundredths != 0 ? "-" : "", hundredths / 100,
                  hundredths % 100);
    return out;
}

TEST(CoordText, AgreesWithTheCLibraryOnASweepOfValues)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> any(-2147483647 - 1, 2147483647);
    std::vector<std::int32_t> values;
    for (std::int32_t v = -20000; v <= 20000; ++v) {
        values.push_back(v);
    }
    for (int i = 0; i < 50000; ++i) {
        values.push_back(any(random));
    }
    int failures = 0;
    for (const std::int32_t v : values) {
        if (DbToMils(v, '.') != Reference(v, 2540.0) || DbToMm(v, '.') != Reference(v, 100000.0)) {
            ADD_FAILURE() << v << ": mils " << DbToMils(v, '.') << " / " << Reference(v, 2540.0) << ", mm "
                          << DbToMm(v, '.') << " / " << Reference(v, 100000.0);
            if (++failures > 10) {
                break;
            }
        }
    }
}

} // namespace
} // namespace tavrel
