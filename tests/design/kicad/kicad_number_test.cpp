#include "design/kicad/kicad_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavrel::kicad {
namespace {

struct NumberCase {
    std::string_view text;
    NumberFault fault;
    std::int64_t billionths; // when fault is None
};

// The inline reading takes the usual forms, the general one the rest; both
// must agree on every text, so every case goes through both entry points.
TEST(KicadNumber, DecimalTextBecomesBillionthsOrAFault)
{
    const NumberCase cases[] = {
        {"0", NumberFault::None, 0},
        {"1", NumberFault::None, 1'000'000'000},
        {"-1.905", NumberFault::None, -1'905'000'000},
        {"0.000000001", NumberFault::None, 1},
        {"123456789.123456789", NumberFault::None, 123'456'789'123'456'789},
        {".5", NumberFault::None, 500'000'000},
        {"5.", NumberFault::None, 5'000'000'000},
        {"+3", NumberFault::None, 3'000'000'000},
        {"1e3", NumberFault::None, 1'000'000'000'000},
        {"2.5E-2", NumberFault::None, 25'000'000},
        {"-0", NumberFault::None, 0},
        // Past the ninth decimal the rest folds in by rounding to odd: 1.5 and
        // 2.5 billionths both become odd, so that a later half-unit rounding
        // still sees that they lie above a tie; 2 exactly stays 2.
        {"0.0000000015", NumberFault::None, 1},
        {"0.0000000025", NumberFault::None, 3},
        {"0.0000000020", NumberFault::None, 2},
        {"-0.0000000025", NumberFault::None, -3},
        {"999999999.999999999", NumberFault::None, 999'999'999'999'999'999},
        {"1000000000", NumberFault::OutOfRange, 0},
        {"1e9", NumberFault::OutOfRange, 0},
        {"-1e12", NumberFault::OutOfRange, 0},
        {"", NumberFault::NotANumber, 0},
        {"-", NumberFault::NotANumber, 0},
        {".", NumberFault::NotANumber, 0},
        {"nan", NumberFault::NotANumber, 0},
        {"inf", NumberFault::NotANumber, 0},
        {"1.2.3", NumberFault::NotANumber, 0},
        {"0x10", NumberFault::NotANumber, 0},
        {"1e", NumberFault::NotANumber, 0},
        {"1 ", NumberFault::NotANumber, 0},
    };
    for (const NumberCase& c : cases) {
        std::int64_t inlineValue = -42;
        std::int64_t generalValue = -42;
        EXPECT_EQ(ParseBillionths(c.text, inlineValue), c.fault) << c.text;
        EXPECT_EQ(ParseBillionthsGeneral(c.text, generalValue), c.fault) << c.text;
        if (c.fault == NumberFault::None) {
            EXPECT_EQ(inlineValue, c.billionths) << c.text;
            EXPECT_EQ(generalValue, c.billionths) << c.text;
        }
    }
}

TEST(KicadNumber, RoundingGoesToTheNearestWithTiesToEven)
{
    struct Case {
        std::int64_t value;
        std::int64_t step;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0, 10, 0},  {14, 10, 1},   {15, 10, 2},   {16, 10, 2},   {25, 10, 2},
        {35, 10, 4}, {-15, 10, -2}, {-25, 10, -2}, {-14, 10, -1}, {-16, 10, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundDivToEven(c.value, c.step), c.expected) << c.value << " / " << c.step;
    }

    // Billionths of a millimetre to units of 10000 billionths: 0.000005 mm is
    // half a unit (to the even 0), 0.000015 mm one and a half (to 2); a value
    // that is not a whole number of billionths rounds by its quotient.
    EXPECT_EQ(RoundBillionthsToUnits(5000.0), 0.0);
    EXPECT_EQ(RoundBillionthsToUnits(15000.0), 2.0);
    EXPECT_EQ(RoundBillionthsToUnits(-15000.0), -2.0);
    EXPECT_EQ(RoundBillionthsToUnits(33000.0), 3.0);
    EXPECT_EQ(RoundBillionthsToUnits(25000.4), 3.0);
    EXPECT_EQ(RoundBillionthsToUnits(-25000.4), -3.0);
}

TEST(KicadNumber, TurnedValuesRoundAsTheLibraryRoundsTheirQuotient)
{
    // Values off whole billionths, as turns give them: the quotient rounded
    // ties to even, whatever its size, sign or nearness to a half unit.
    std::vector<double> values = {0.5,
                                  -0.5,
                                  4999.999,
                                  5000.001,
                                  -14999.5,
                                  1.0e19 + 0.5,
                                  -3.0e17,
                                  4.5e19,
                                  std::nextafter(25000.0, 0.0),
                                  std::nextafter(-35000.0, 0.0),
                                  1.0e30,
                                  9.0e15 + 5000.0,
                                  9.0e15 + 15000.0,
                                  -9.0e15 - 5000.0}; // ties past the whole path
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0; // [0, 1)
        const double magnitude = std::ldexp(unit, static_cast<int>((state >> 3) % 70));
        values.push_back((state & 1) != 0 ? -magnitude : magnitude);
        values.push_back(std::nextafter(10000.0 * std::floor(magnitude / 10000.0) + 5000.0, 0.0));
    }
    for (const double value : values) {
        const double expected = std::fabs(value) < 9.0e15 && value == std::floor(value)
                                    ? static_cast<double>(RoundDivToEven(static_cast<std::int64_t>(value), 10000))
                                    : std::nearbyint(value / 10000.0);
        EXPECT_EQ(RoundBillionthsToUnits(value), expected) << value;
    }
}

TEST(KicadNumber, AnglesBecomeTenthsInOneTurn)
{
    struct Case {
        std::int64_t billionths;
        std::int32_t tenths;
    };
    const Case cases[] = {
        {0, 0},
        {90'000'000'000, 900},
        {-90'000'000'000, 2700},
        {450'000'000'000, 900},
        {360'000'000'000, 0},
        {-720'000'000'000, 0},
        {89'999'999'900, 900}, // 89.9999999 degrees from a float in the file
        {50'000'000, 0},       // 0.05: half a tenth, to the even 0
        {150'000'000, 2},      // 0.15: to the even 2
        {-50'000'000, 0},
        {-150'000'000, 3598},
        {359'960'000'000, 0}, // 359.96 rounds to 3600, which is 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AngleToTenths(c.billionths), c.tenths) << c.billionths;
    }
}

} // namespace
} // namespace tavrel::kicad
