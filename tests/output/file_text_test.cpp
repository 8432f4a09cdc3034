/*
 * Checks ToFileText, which turns UTF-8 text into single-byte text for the output file. A
 * well-formed character gives one byte however many bytes it had: its code page value, or a
 * question mark if it is a control character or outside the page. In a malformed sequence every
 * broken byte gives a question mark of its own.
 */
#include "output/file_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

TEST(ToFileText, OneByteOfTheWesternCodePagePerCharacter)
{
    struct Row {
        std::string utf8;
        std::string expected;
        const char* what;
    };
    // Literals are split where a digit or an A follows a hex escape, because the escape would
    // otherwise take that character in as one more hex digit.
    const std::vector<Row> rows = {
        {"R1 C:\\Designs\\board.pcb ~", "R1 C:\\Designs\\board.pcb ~", "ASCII as it is"},
        {"R\xC3\xA9sistance", "R\xE9sistance", "Latin-1 letter"},
        {"\xC2\xA9 \xC2\xB5 \xC3\xBF", "\xA9 \xB5 \xFF", "Latin-1 signs up to U+00FF"},
        {"\xE2\x82\xAC"
         "5",
         "\x80"
         "5",
         "the euro sign of the code page's extras"},
        {"\xE2\x80\x94\xE2\x80\x9C\xC5\x92", "\x97\x93\x8C", "dash, quote and ligature"},
        {"\xE4\xB8\xAD"
         "1",
         "?1", "not in the code page"},
        {"\xF0\x9F\x98\x80", "?", "a four-byte character is one character"},
        {"A\tB\rC\nD\x7F", "A?B?C?D?", "control characters would break the lines"},
        {"\xC2\x85", "?", "a C1 control"},
        {"\xFF"
         "A",
         "?A", "a byte that is not UTF-8"},
        {"\xC0\xAF", "??", "overlong form"},
        {"\xED\xA0\x80", "???", "surrogate"},
        {"A\xC3", "A?", "cut sequence at the end"},
        {"\xE2\x82"
         "A",
         "??A", "cut sequence before ASCII"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ToFileText(row.utf8), row.expected);
    }
}

} // namespace
} // namespace tavrel
