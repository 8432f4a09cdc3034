/*
 * Runs two functions that read numbers written as text over tables of cases. One table pairs a
 * text and its separator with the negated text, or with nothing where the text is refused; the
 * other pairs a text with true or false. The rows share no state, and a trace around each check
 * puts the failing row in the report.
 */
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrel {
namespace {

TEST(NegatedGeneralNumber, GeneralFormOfTheNegatedValue)
{
    struct Row {
        const char* text;
        char separator;
        std::optional<std::string> expected;
        const char* what;
    };
    // The long row has 10 digits before the separator, which leaves 5 of the 15 for decimals:
    // .123456789 becomes .12345 and the 6 after it rounds that up to .12346.
    const std::vector<Row> rows = {
        {"12.50", '.', "-12.5", "trailing zero goes"},
        {"25.00", '.', "-25", "a whole number has no separator"},
        {"-3.40", '.', "3.4", "a negative becomes positive, no plus sign"},
        {"0.00", '.', "0", "zero has no sign"},
        {"-0.00", '.', "0", "nor has a negative zero"},
        {"0.50", '.', "-0.5", "one zero stays before the separator"},
        {"-0.05", '.', "0.05", "small positive"},
        {"12,50", ',', "-12,5", "the regional separator is read and written"},
        {"1500.75", '.', "-1500.75", "nothing to trim"},
        {"007.10", '.', "-7.1", "leading zeros go"},
        {" 7 ", '.', "-7", "outer spaces are allowed"},
        {"+5", '.', "-5", "a plus sign is read"},
        {".5", '.', "-0.5", "no digit before the separator"},
        {"1234567890.123456789", '.', "-1234567890.12346", "rounded to 15 significant digits"},
        {"999999999999999.5", '.', "-1000000000000000", "the rounding carries into a new digit"},
        {"0.0000000000000012345678901234567", '.', "-0.00000000000000123456789012346",
         "significant digits count from the first non-zero one"},
        {"0000000000000001.50", '.', "-1.5", "leading zeros are not digits to round away"},
        {"12.50", ',', std::nullopt, "a period is not the separator in comma settings"},
        {"", '.', std::nullopt, "empty"},
        {"-", '.', std::nullopt, "a sign alone"},
        {"-.", '.', std::nullopt, "a sign and a separator, no digit"},
        {"1.2.3", '.', std::nullopt, "two separators"},
        {"12.5x", '.', std::nullopt, "trailing text"},
        {"1e3", '.', std::nullopt, "no exponent form"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.text);
        // Both sides are optionals, so a refused text matches only nullopt; an empty string in its
        // place would fail.
        EXPECT_EQ(NegatedGeneralNumber(row.text, row.separator), row.expected);
    }
}

TEST(ReadsAsTrue, NonZeroNumbersAreTrue)
{
    struct Row {
        const char* text;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"-1", true},  {"0", false}, {"1", true},     {"-0", false},  {"0.0", false},
        {"0.5", true}, {"", false},  {"True", false}, {" -1 ", true}, {"-1x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ReadsAsTrue(row.text, '.'), row.expected);
    }
    // Text that is no number gives false, so it is the 0,5 check that fails if the comma is not
    // accepted.
    EXPECT_FALSE(ReadsAsTrue("0,0", ','));
    EXPECT_TRUE(ReadsAsTrue("0,5", ','));
}

} // namespace
} // namespace tavrel
