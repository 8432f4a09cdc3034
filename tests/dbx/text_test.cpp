/*
 * Checks how text in fixed record fields is trimmed, upper-cased and compared. One table of rows
 * runs through three routes that must agree: EqualsTrimmedUpper on the string, SoughtUpperText on
 * the same text stored in a char array, and a plain trimmed and upper-cased copy that serves as
 * the reference. The later tests cover fields filled to the last byte and the view returned by
 * TrimAtNulView, which has to point into its input.
 */
#include "dbx/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

// The comparison must answer as the trimmed, upper-cased copy compared with ==
// would, for every field: the copy is what it replaces on the per-pad path.
std::string UpperCopy(std::string text)
{
    for (char& c : text) {
        // The range is tested by hand instead of with toupper, so the result does not depend on
        // the locale and bytes beyond ASCII pass through unchanged.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

TEST(EqualsTrimmedUpper, AnswersAsTheTrimmedUpperCasedCopy)
{
    struct Row {
        std::string field;
        std::string sought;
        bool expected;
        const char* what;
    };
    // Rows with a NUL inside give their length, since a string built from the bare literal would
    // end at that NUL. The cut at the NUL comes before the trimming: "  Top Silk \0  x" becomes "
    // Top Silk ", then "Top Silk", then upper case. Only the field is changed this way; the sought
    // text is taken as it stands, so one with lower case letters or outer spaces cannot match.
    const std::vector<Row> rows = {
        {"P:FIDUCIAL", "P:FIDUCIAL", true, "the same text"},
        {"p:fiducial", "P:FIDUCIAL", true, "lower case letters are upper-cased"},
        {"P:Fiducial", "P:FIDUCIAL", true, "mixed case"},
        {"  top silk  ", "TOP SILK", true, "outer spaces go, the inner one stays"},
        {std::string("bot silk\0junk", 13), "BOT SILK", true, "the text ends at the first NUL"},
        {std::string("  Top Silk \0  x", 15), "TOP SILK", true, "NUL, then the spaces before it go"},
        {"TOP  SILK", "TOP SILK", false, "inner spaces count"},
        {"TOPSILK", "TOP SILK", false, "a missing inner space"},
        {"\tTOP SILK", "TOP SILK", false, "a tab is not a space"},
        {"TOP SILK\t", "TOP SILK", false, "a trailing tab is not a space"},
        {std::string("\0TOP SILK", 9), "TOP SILK", false, "a leading NUL leaves an empty text"},
        {"TOP SILKS", "TOP SILK", false, "longer"},
        {"TOP SIL", "TOP SILK", false, "shorter, a prefix"},
        {"P:FIDUCIAL2", "P:FIDUCIAL", false, "the sought text is a prefix"},
        {"", "P:FIDUCIAL", false, "empty field"},
        {"   ", "", true, "only spaces trim to the empty text"},
        {"", "", true, "empty against empty"},
        {"p:fiducial", "p:fiducial", false, "an upper-cased text never holds a lower case letter"},
        {"P:FIDUCIAL", " P:FIDUCIAL", false, "a trimmed text never starts with a space"},
        {"TOP SILK  ", "TOP SILK ", false, "a trimmed text never ends in a space"},
        {std::string("TOP\0\0", 5), std::string("TOP\0", 4), false, "a NUL sought never matches the text's end"},
        {"\xE9t\xE9", "\xE9T\xE9", true, "bytes beyond ASCII stay as they are"},
        {"\xE9T\xE9", "\xC9T\xC9", false, "letters beyond ASCII are not upper-cased"},
        {"`{", "`{", true, "the bytes just outside a..z stay"},
        {"`{", "@[", false, "the bytes just outside a..z do not turn into those outside A..Z"},
        {"TOP SILj", "TOP SILK", false, "the eighth byte differs"},
        {"top silk", "TOP SILK", true, "eight letters and a space, each in lower case"},
        {"ab", "ab", false, "a short text in lower case is never sought upper-cased"},
        {"AB ", "AB ", false, "a short sought text never ends in a space"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(EqualsTrimmedUpper(row.field, row.sought), row.expected);
        // A record field, padded with NULs: its first bytes are compared at once.
        char field[16];
        // The longest row has 15 bytes, so at least one NUL of padding remains. A longer row would
        // be cut by StoreField and test a different text, so the test stops here instead.
        ASSERT_LT(row.field.size(), sizeof field);
        StoreField(field, row.field);
        EXPECT_EQ(SoughtUpperText(row.sought).MatchedBy(field), row.expected) << "as a record field";
        // Compares the table with the reference copy, so a wrong expectation is told apart from a
        // fault in the fast comparison.
        EXPECT_EQ(UpperCopy(TrimAtNul(row.field)) == row.sought, row.expected) << "the row itself is wrong";
    }
}

TEST(EqualsTrimmedUpper, FixedFieldWithAndWithoutNul)
{
    char field[12];
    // Ten bytes in a field of twelve: two NULs follow, and the leading spaces have to be skipped.
    StoreField(field, "  fiducial");
    EXPECT_TRUE(EqualsTrimmedUpper(field, "FIDUCIAL"));

    // Full to the last byte, no NUL: the whole field is the text.
    StoreField(field, "ABCDEFGHIJKL");
    // The comparison must stop at the array's size, as there is no NUL to end it.
    EXPECT_TRUE(EqualsTrimmedUpper(field, "ABCDEFGHIJKL"));
    // A sought text one letter shorter must not pass as a match of the field's beginning.
    EXPECT_FALSE(EqualsTrimmedUpper(field, "ABCDEFGHIJK"));

    // Eleven bytes leave a single NUL, and the space just before it still has to go.
    StoreField(field, "ABCDEFGHIJ ");
    EXPECT_TRUE(EqualsTrimmedUpper(field, "ABCDEFGHIJ"));
}

// The text before the first NUL without its outer spaces, as a view into the
// field itself (no copy).
TEST(TrimAtNulView, CutsAtTheFirstNulAndStripsSpacesInsideTheField)
{
    struct Row {
        std::string input;
        std::string_view expected;
    };
    // Only spaces are stripped, so the tabs around R7 stay. "  U1 \0xyz" is cut to "  U1 " and
    // then trimmed to "U1"; a NUL in front leaves nothing.
    const std::vector<Row> rows = {
        {std::string("  U1 \0xyz", 9), "U1"},
        {std::string("\0U1", 3), ""},
        {"  R7  ", "R7"},
        {"\tR7\t", "\tR7\t"},
        {"", ""},
        {"   ", ""},
        {"A", "A"},
        {std::string("A B\0", 4), "A B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        // The view owns no text. It stays valid here because row.input lives in the table; a
        // temporary string would leave it dangling.
        const std::string_view view = TrimAtNulView(row.input);
        EXPECT_EQ(view, row.expected);
        // For an empty result only the content is checked, not where its pointer lies.
        if (!view.empty()) {
            EXPECT_GE(view.data(), row.input.data());
            EXPECT_LE(view.data() + view.size(), row.input.data() + row.input.size());
        }
    }
}

} // namespace
} // namespace tavrel
