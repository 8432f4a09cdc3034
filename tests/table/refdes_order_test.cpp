/*
 * Pins down how designators are ordered: the non-digit characters decide first, compared as bytes,
 * and the digits, joined into one number held as a double, decide only between equal letter parts.
 * Pairs run through CheckBothOrders, because equal keys answer -1 just as a smaller first key
 * does, and only the swapped call tells the two apart.
 */
#include "table/refdes_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

struct Pair {
    std::string t1;
    std::string t2;
    int answer; // CompareRefDes(t1, t2)
    const char* what;
};

// Each row is checked in both orders: keys that differ give the opposite answer
// the other way round, equal keys answer -1 both ways.
void CheckBothOrders(const Pair& row, bool equalKeys)
{
    SCOPED_TRACE(std::string(row.what) + ": " + row.t1 + " against " + row.t2);
    EXPECT_EQ(CompareRefDes(row.t1, row.t2), row.answer);
    // "R2" against "R10" answers -1 and must give 1 when swapped; "R01" against "R1" must give -1
    // again.
    EXPECT_EQ(CompareRefDes(row.t2, row.t1), equalKeys ? -1 : -row.answer);
}

TEST(CompareRefDes, WorkedExamples)
{
    // "U10A" splits into "UA" and 10, "U2B" into "UB" and 2, so the letters settle it before 10
    // meets 2. "R1_2" becomes "R_" and 12, which comes after "R" and 12.
    const std::vector<Pair> rows = {
        {"R2", "R10", -1, "numbers by value, not by text"},
        {"R10", "R2", 1, "the same pair the other way"},
        {"C1", "R1", -1, "letters first"},
        {"U1A", "U1B", -1, "letters after the digits count"},
        {"U10A", "U2B", -1, "the letter part decides before the number"},
        {"c1", "C2", 1, "case-sensitive: capitals have the smaller codes"},
        {"TP", "TP1", -1, "no digits is the value 0"},
        {"R12", "R1_2", -1, "a letter part that begins another is the smaller"},
        {"R", "R1", -1, "no digits sorts before any number above 0"},
        {"", "A", -1, "an empty designator has the smallest key"},
    };
    for (const Pair& row : rows) {
        CheckBothOrders(row, false);
    }
}

TEST(CompareRefDes, EqualKeysAnswerMinusOneInBothOrders)
{
    // Above 2^53 neighbouring doubles are 2 apart, so 2^53 + 1 has no value of its own. Numbers of
    // 400 digits exceed the double range of about 1.8e308, and two infinities compare equal.
    const std::vector<Pair> rows = {
        {"R01", "R1", -1, "leading zero"},
        {"R007", "R7", -1, "leading zeros"},
        {"R5", "R5", -1, "the same designator twice"},
        {"U1A2", "UA12", -1, "digits standing apart are joined"},
        {"TP", "TP0", -1, "no digits equals the digit 0"},
        {"R9007199254740993", "R9007199254740992", -1, "above 2^53: 2^53 + 1 rounds to 2^53"},
        {"Q" + std::string(30, '9'), "Q1" + std::string(30, '0'), -1, "30 nines round to the same double as 10^30"},
        {"X" + std::string(400, '7'), "X" + std::string(401, '1'), -1, "beyond double range both read as infinity"},
    };
    for (const Pair& row : rows) {
        CheckBothOrders(row, true);
    }
}

TEST(CompareRefDes, LargeNumbersCompareByTheirRoundedValue)
{
    const std::vector<Pair> rows = {
        {"R9007199254740994", "R9007199254740992", 1, "2^53 + 2 is a double of its own"},
        {"R18446744073709551616", "R18446744073709551615", -1, "2^64 and 2^64 - 1 share one double"},
        {"R123456789012345678901", "R123456789012345678900000", -1, "past 19 digits, by value"},
    };
    // The rows are checked singly because the middle one holds equal keys and needs the other
    // flag.
    CheckBothOrders(rows[0], false);
    CheckBothOrders(rows[1], true);
    CheckBothOrders(rows[2], false);
}

TEST(CompareRefDes, LetterPartComparesUnsignedBytes)
{
    // "é" is C3 A9 in UTF-8: above every ASCII byte, so Ré comes after Rz.
    CheckBothOrders({"R\xC3\xA9", "Rz", 1, "a byte above 127 is not negative"}, false);
    CheckBothOrders({"R ", "R", 1, "a space is a letter too"}, false);
    // "R-1" splits into "R-" and 1, so the longer letter part decides although both numbers are 1.
    CheckBothOrders({"R-1", "R1", 1, "a minus sign is a letter (R- after R), so -1 is not a number"}, false);
}

TEST(MakeRefDesKey, SplitsLettersAndDigits)
{
    const RefDesKey key = MakeRefDesKey("U1A2");
    EXPECT_EQ(key.letters, "UA");
    // Exact comparison is sound here, since a double holds small whole numbers without rounding.
    EXPECT_EQ(key.value, 12.0);
    EXPECT_EQ(MakeRefDesKey("TP").value, 0.0);
    EXPECT_EQ(MakeRefDesKey("007").letters, "");
}

} // namespace
} // namespace tavrel
