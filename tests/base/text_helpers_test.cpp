/*
 * Checks the ASCII digit and case helpers at the bytes just outside the letter ranges, and the
 * quoting of a text for messages at its escapes and its 40-byte cut.
 */
#include "base/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(TextHelpers, DigitsAndCaseAreAsciiOnly)
{
    EXPECT_TRUE(IsAllAsciiDigits("0123456789"));
    EXPECT_FALSE(IsAllAsciiDigits("")) << "an empty text holds no number";
    EXPECT_FALSE(IsAllAsciiDigits("12a"));
    EXPECT_FALSE(IsAllAsciiDigits("\xD9\xA1")) << "an Arabic-Indic digit is not an ASCII one";
    EXPECT_EQ(AsciiUpper('a'), 'A');
    EXPECT_EQ(AsciiUpper('z'), 'Z');
    EXPECT_EQ(AsciiUpper('A'), 'A');
    EXPECT_EQ(AsciiUpper('{'), '{') << "the byte after z";
    EXPECT_EQ(AsciiUpper('`'), '`') << "the byte before a";
    EXPECT_EQ(AsciiLower('Z'), 'z');
    EXPECT_EQ(AsciiLower('@'), '@') << "the byte before A";
    EXPECT_EQ(AsciiLower('['), '[') << "the byte after Z";
    EXPECT_EQ(AsciiLower('\xC9'), '\xC9') << "a Latin-1 capital stays as it is";
}

TEST(TextHelpers, QuotedForMessageEscapesAndCutsAtACharacter)
{
    struct Row {
        std::string text;
        std::string quoted;
    };
    // The limit counts bytes of the text, without the quotes: 40 stay whole, 41 lose one and gain
    // dots after the closing quote. The last text has 39 + 2 = 41 bytes; a cut at 40 would split
    // its final character, so 39 are kept.
    const Row rows[] = {
        {"R1", "\"R1\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\t\x01", 2), "\"\\u0009\\u0001\""},
        {std::string(40, 'x'), "\"" + std::string(40, 'x') + "\""},
        {std::string(41, 'x'), "\"" + std::string(40, 'x') + "\"..."},
        // a two-byte character across the 40th byte is left out whole
        {std::string(39, 'x') + "\xC3\xA9", "\"" + std::string(39, 'x') + "\"..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quoted);
        EXPECT_EQ(QuotedForMessage(row.text), row.quoted);
    }
}

} // namespace
} // namespace tavrel
