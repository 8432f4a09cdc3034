/*
 * Checks the half extents of a turned pad and the two helpers RoundToInt32 and Rad. ExpectRows
 * runs each table row through PadHalfExtents and detail::PadHalfExtentsDirect, so both must give
 * the same integers. Sizes are halved and rounded before the turn and the result is rounded again,
 * so the expected values depend on ties to even and on the order of the steps. Later tests sweep
 * over zero widths, over tabulated against direct ellipses, and over the int32 limits.
 */
#include "geometry/geometry_numbers.h"
#include "geometry/pad_extents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace tavrel {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

TEST(RoundToInt32, TiesToEvenAndSaturatesOutsideInt32)
{
    struct Row {
        double value;
        std::int32_t expected;
        const char* what;
    };
    // A plain cast would truncate, and is undefined outside int32, so the rows cover ties as well
    // as values past both ends. NaN compares false with either limit, so clamping by comparison
    // alone does not settle it.
    const std::vector<Row> rows = {
        {2.5, 2, "tie goes down to even"},
        {3.5, 4, "tie goes up to even"},
        {-2.5, -2, "negative tie to even"},
        {-3.5, -4, "negative tie to even, away from zero"},
        {0.5, 0, "half goes to zero"},
        {-0.5, 0, "minus half goes to zero"},
        {2.4999999999999996, 2, "just below a tie"},
        {99996.5, 99996, "a board extent tie"},
        {3.5000000000000004, 4, "just above a tie"},
        {2147483646.5, 2147483646, "tie just inside the range"},
        {2147483647.4, kInt32Max, "rounds to the largest int32"},
        {2147483648.0, kInt32Max, "just past the range saturates"},
        {1e300, kInt32Max, "far past the range saturates"},
        {std::numeric_limits<double>::infinity(), kInt32Max, "infinity saturates"},
        {-2147483648.4, kInt32Min, "rounds to the smallest int32"},
        {-2147483649.0, kInt32Min, "just below the range saturates"},
        {-std::numeric_limits<double>::infinity(), kInt32Min, "minus infinity saturates"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "NaN gives 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(RoundToInt32(row.value), row.expected);
    }
}

// The inline rounding must be std::nearbyint wherever the result fits int32.
TEST(RoundToInt32, EqualsNearbyintInsideTheRange)
{
    std::vector<double> values;
    // Dividing by 4 is exact, and doubles near the int32 limits still hold quarters exactly, so
    // the ties are true ties. With k / 4 running from -1000 to 1000, the values near each limit
    // lie on both sides of it.
    for (int k = -4000; k <= 4000; ++k) {
        values.push_back(k / 4.0);                      // quarters: every tie near zero
        values.push_back(2147483647.0 - k / 4.0);       // near the upper limit
        values.push_back(-2147483648.0 + k / 4.0);      // near the lower limit
        values.push_back(std::nextafter(k + 0.5, 0.0)); // just off a tie
        values.push_back(std::nextafter(k + 0.5, 1e9));
        // Uneven fractions at larger magnitudes, up to about 4.5e8, still inside int32.
        values.push_back(k * 1234.5678 * 91.0);
    }
    for (double value : values) {
        const double expected = std::nearbyint(value);
        // Converting such a value would be undefined, so there is no reference result to compare
        // with; saturation is covered by the table above.
        if (expected < -2147483648.0 || expected > 2147483647.0) {
            continue;
        }
        // Hexfloat shows the exact value; in default formatting a tie and its nearest neighbour
        // would print alike.
        ASSERT_EQ(RoundToInt32(value), static_cast<std::int32_t>(expected)) << std::hexfloat << value;
    }
}

TEST(Rad, UsesTheFifteenDigitPi)
{
    // The comparison is exact on purpose: pi cut at fifteen digits is a different double from the
    // nearest one to pi, and a changed last bit can tip a later rounding that lies near a tie.
    EXPECT_EQ(Rad(180.0), 3.14159265358979);
    EXPECT_NE(Rad(180.0), std::numbers::pi);
    // Product first, then quotient: 45 * pi / 180, not pi / 4 or 45 * (pi / 180).
    EXPECT_EQ(Rad(45.0), 45.0 * 3.14159265358979 / 180.0);
}

// width and height are full sizes, rotation is in tenths of a degree (450 is 45 degrees), and ex
// and ey are half the sides of the upright box around the turned pad.
struct ExtentsRow {
    std::int32_t shapeKind;
    std::int32_t width;
    std::int32_t height;
    std::int32_t rotation;
    std::int32_t ex;
    std::int32_t ey;
    const char* what;
};

void ExpectRows(const std::vector<ExtentsRow>& rows)
{
    for (const ExtentsRow& row : rows) {
        SCOPED_TRACE(row.what);
        const HalfExtents e = PadHalfExtents(row.shapeKind, row.width, row.height, row.rotation);
        EXPECT_EQ(e.ex, row.ex);
        EXPECT_EQ(e.ey, row.ey);
        // The same row is held against the direct formula, so a failure without the label beside a
        // passing labelled one points to the path PadHalfExtents takes, not to the expected
        // numbers.
        const HalfExtents direct = detail::PadHalfExtentsDirect(row.shapeKind, row.width, row.height, row.rotation);
        EXPECT_EQ(direct.ex, row.ex) << "direct formula";
        EXPECT_EQ(direct.ey, row.ey) << "direct formula";
    }
}

TEST(PadHalfExtents, Rectangle)
{
    // The rounded half diagonal shows at 30 degrees: half sizes 100000 and 50000 give 111803.4,
    // kept as 111803, and turning that gives 111602.1, so 111602. Unrounded it would be 111602.5
    // and a little more, giving 111603.
    ExpectRows({
        {2, 100, 50, 0, 50, 25, "unturned"},
        {2, 100, 50, 900, 25, 50, "quarter turn swaps the axes"},
        {2, 100, 50, 450, 53, 53, "half diagonal rounded to 56 before it is turned"},
        {2, 100, 50, -900, 25, 50, "negative rotation"},
        {2, 100, 50, 1800, 50, 25, "half turn"},
        {2, 200000, 100000, 450, 106066, 106066, "large at 45 degrees"},
        {2, 200000, 100000, 300, 111602, 93301, "large at 30 degrees"},
        {2, 5, 0, 0, 2, 0, "width 5 halves to 2 (tie to even)"},
        {2, 7, 0, 0, 4, 0, "width 7 halves to 4 (tie to even)"},
    });
}

TEST(PadHalfExtents, RoundedRectangle)
{
    // The large row agrees with a corner radius of a quarter of the shorter side: 120000 / 4 =
    // 30000 leaves a corner centre at (70000, 30000), which turned by 45 degrees reaches 70710.7,
    // and adding the radius gives 100710.7, so 100711.
    ExpectRows({
        {3, 100, 60, 0, 50, 30, "unturned"},
        {3, 100, 60, 450, 50, 50, "45 degrees"},
        {3, 60, 100, 900, 50, 30, "taller than wide, quarter turn"},
        {3, 200000, 120000, 450, 100711, 100711, "large at 45 degrees"},
    });
}

TEST(PadHalfExtents, Oval)
{
    // An oval reaches as far as the turned end of its straight part plus the end radius: for
    // 200000 x 100000 at 45 degrees that is 50000 x 0.70711 + 50000 = 85355.
    ExpectRows({
        {1, 100, 50, 0, 50, 25, "straight part along x"},
        {1, 100, 50, 900, 25, 50, "along x, quarter turn"},
        {1, 50, 100, 0, 25, 50, "straight part along y"},
        {1, 50, 100, 900, 50, 25, "along y, quarter turn"},
        {1, 200000, 100000, 450, 85355, 85355, "large at 45 degrees"},
        {1, 100, 100, 450, 50, 50, "a circle"},
    });
}

TEST(PadHalfExtents, Ellipse)
{
    // Sampled points lie on the outline, so their largest coordinate can fall short of the true
    // extreme but not pass it. At 45 degrees the exact value is 79056.9 and the samples reach
    // 79055; at 30 degrees one comes close enough to 90138.8 to round to the same 90139.
    ExpectRows({
        {0, 100, 100, 0, 50, 50, "circle unturned"},
        {0, 100, 100, 450, 50, 50, "circle at 45 degrees"},
        {0, 100, 100, 1234, 50, 50, "circle at any rotation"},
        {0, 5, 5, 0, 2, 2, "width 5 halves to 2"},
        {0, 7, 7, 0, 4, 4, "width 7 halves to 4"},
        {0, 100, 50, 0, 50, 25, "unturned"},
        {0, 100, 50, 900, 25, 50, "quarter turn"},
        {0, 100, 50, 450, 40, 40, "45 degrees"},
        {0, 200000, 100000, 450, 79055, 79055, "sampling stays inside the exact 79057"},
        {0, 200000, 100000, 300, 90139, 66144, "large at 30 degrees"},
        {10, 100, 50, 450, 40, 40, "code 10 is an ellipse too"},
        {10, 200000, 100000, 300, 90139, 66144, "code 10, large at 30 degrees"},
    });
}

TEST(PadHalfExtents, KindsWithoutOutline)
{
    // The codes 4, 9 and 11 border on the accepted 0 to 3 and 10, so a range check in place of an
    // exact match would show up here.
    ExpectRows({
        {5, 100, 50, 0, 0, 0, "code 5"},
        {4, 100, 50, 450, 0, 0, "code 4"},
        {9, 100, 50, 450, 0, 0, "code 9"},
        {11, 100, 50, 450, 0, 0, "code 11"},
        {-1, 100, 50, 450, 0, 0, "negative code"},
        {kInt32Min, 100, 50, 450, 0, 0, "smallest code"},
    });
}

// hw 0 leaves atan(hh / hw) undefined; the corner angle is then its limit, so the
// pad, a segment of length 2 hh, is still covered.
TEST(PadHalfExtents, ZeroHalfWidthRectanglesStillCoverThePad)
{
    // At 45 degrees the segment of half length 50 reaches 50 x 0.70711 = 35.4 on both axes, hence
    // 35. Width 1 belongs here because 0.5 rounds to the even 0.
    ExpectRows({
        {2, 0, 100, 0, 0, 50, "zero width, unturned"},
        {2, 1, 100, 0, 0, 50, "width 1 halves to 0"},
        {2, 0, 100, 900, 50, 0, "zero width, quarter turn"},
        {2, 0, 100, 450, 35, 35, "zero width, 45 degrees"},
        {2, 0, 0, 450, 0, 0, "no size at all"},
        {2, 0, -100, 0, 0, 50, "negative height"},
        {3, 0, 100, 0, 0, 50, "rounded, zero width: no corner radius"},
        {3, 1, 100, 900, 50, 0, "rounded, width 1, quarter turn"},
        {3, 0, 0, 0, 0, 0, "rounded, no size at all"},
    });
    for (std::int32_t kind : {2, 3}) {
        for (std::int32_t height : {0, 1, 2, 3, 100, 2540, 1000000}) {
            // Steps of 7.5 degrees over two full turns meet the quarter turns and 45 degrees
            // exactly, where a sine or cosine changes sign or nearly vanishes.
            for (std::int32_t rotation = -3600; rotation <= 3600; rotation += 75) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " height " << height << " rotation " << rotation);
                const HalfExtents e = PadHalfExtents(kind, 0, height, rotation);
                const double theta = Rad(rotation / 10.0);
                // The expected length starts from the rounded half height, as the pad's own does:
                // height 1 gives 0 and height 3 gives 2. Using height / 2.0 directly would add an
                // error of its own to the tolerance of 1.
                const double hh = RoundToInt32(height / 2.0);
                EXPECT_GE(e.ex, 0);
                EXPECT_GE(e.ey, 0);
                EXPECT_NEAR(e.ex, std::fabs(hh * std::sin(theta)), 1.0);
                EXPECT_NEAR(e.ey, std::fabs(hh * std::cos(theta)), 1.0);
            }
        }
    }
}

// The tabulated ellipse must give the very bits of the direct formula.
TEST(PadHalfExtents, TabulatedEllipseEqualsDirectFormula)
{
    // Each size serves as width and as height, so the list also yields circles, flat pads and
    // mixed signs.
    const std::vector<std::int32_t> sizes = {0,      1,   2,       3,       5,         7,        50,
                                             99,     100, 101,     2540,    12345,     100000,   200001,
                                             987654, -50, -100000, 1 << 30, kInt32Max, kInt32Min};
    // The fixed angles sit at and just beside 45 and 90 degrees and at the int32 limits. The step
    // of 97 keeps the sweep from landing on round angles after its start.
    std::vector<std::int32_t> rotations = {kInt32Min, kInt32Max, -1, 1, 449, 450, 451, 899, 900, 901};
    for (std::int32_t rotation = -3600; rotation <= 3600; rotation += 97) {
        rotations.push_back(rotation);
    }
    // Code 10 takes the same path as 0; one of them is enough here.
    int differences = 0;
    for (std::int32_t width : sizes) {
        for (std::int32_t height : sizes) {
            for (std::int32_t rotation : rotations) {
                const HalfExtents tab = PadHalfExtents(kShapeEllipse, width, height, rotation);
                const HalfExtents direct = detail::PadHalfExtentsDirect(kShapeEllipse, width, height, rotation);
                if (tab.ex != direct.ex || tab.ey != direct.ey) {
                    ADD_FAILURE() << width << " x " << height << " at " << rotation << ": tabulated " << tab.ex << ", "
                                  << tab.ey << " direct " << direct.ex << ", " << direct.ey;
                    // ADD_FAILURE lets the test go on, so a broken table could report thousands of
                    // cases; it stops after ten.
                    if (++differences == 10) {
                        return;
                    }
                }
            }
        }
    }
}

// Sizes and rotations at the int32 limits: every kind gives a defined result
// (the sanitizer build turns any overflow or bad conversion into a failure).
TEST(PadHalfExtents, Int32LimitsAreDefined)
{
    // Values next to each limit and around zero catch a negation or sum done in int32: the
    // smallest int32 has no positive counterpart there.
    const std::vector<std::int32_t> values = {kInt32Min, kInt32Min + 1, -2, -1, 0, 1, 2, kInt32Max - 1, kInt32Max};
    for (std::int32_t kind : {0, 1, 2, 3, 10}) {
        for (std::int32_t width : values) {
            for (std::int32_t height : values) {
                for (std::int32_t rotation : {kInt32Min, -900, 0, 450, kInt32Max}) {
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << kind << " " << width << " x " << height << " at " << rotation);
                    const HalfExtents e = PadHalfExtents(kind, width, height, rotation);
                    // With a negative size the call must still be defined, but the sign of its
                    // result is not checked.
                    if (width >= 0 && height >= 0) {
                        EXPECT_GE(e.ex, 0);
                        EXPECT_GE(e.ey, 0);
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tavrel
