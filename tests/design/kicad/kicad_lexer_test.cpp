/*
 * Feeds short KiCad texts to the lexer and checks what comes out: the token stream, the skipping
 * of a list, keyword comparison and the turning of an offset into line and column. A reader of
 * tokens calls Next until it gives End, and a false return is a fault that Fault and FaultOffset
 * describe. SkipRestOfList is called once the opening parenthesis has been taken and leaves the
 * lexer just past the matching one, so the next token shows whether it stopped in the right place.
 */
#include "design/kicad/kicad_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

TEST(KicadLexer, TokensEscapesCommentsAndBars)
{
    // A hash starts a comment where it is the first thing on its line, blanks aside; after d"e it
    // is an atom like the words behind it. In the string, \x41 and \101 both give A, while the
    // unknown escape \z keeps its backslash.
    const std::string text = "# a comment line (with a parenthesis\n"
                             "(a \"b c\" \"q\\\"\\\\\\n\\x41\\101\\z\" d\"e # not a comment\n"
                             "  # comment again )\n"
                             "x|y)";
    kicad::Lexer lexer(text);
    std::vector<std::string> seen;
    kicad::Token token;
    for (;;) {
        ASSERT_TRUE(lexer.Next(token)) << lexer.Fault();
        if (token.kind == kicad::TokenKind::End) {
            break;
        }
        switch (token.kind) {
        case kicad::TokenKind::Open: seen.push_back("("); break;
        case kicad::TokenKind::Close: seen.push_back(")"); break;
        case kicad::TokenKind::String: seen.push_back("s:" + std::string(token.text)); break;
        default: seen.push_back(std::string(token.text)); break;
        }
    }
    const std::vector<std::string> wanted = {"(",       "a",   "s:b c", "s:q\"\\\nAA\\z", "d\"e", "#", "not", "a",
                                             "comment", "x|y", ")"};
    EXPECT_EQ(seen, wanted);

    // By default a bar is part of an atom, as x|y above shows; with the switch on, the same text
    // splits into three tokens.
    kicad::Lexer bars("x|y");
    bars.SetBarIsToken(true);
    ASSERT_TRUE(bars.Next(token));
    EXPECT_EQ(token.text, "x");
    ASSERT_TRUE(bars.Next(token));
    EXPECT_EQ(token.kind, kicad::TokenKind::Bar);
    ASSERT_TRUE(bars.Next(token));
    EXPECT_EQ(token.text, "y");
}

TEST(KicadLexer, SkippedListsHonourStringsCommentsAndQuotesInAtoms)
{
    struct Case {
        const char* name;
        std::string rest; // what follows a list's '(' up to and past its ')'
    };
    const std::string pad(40, 'a'); // long enough for the chunked scans
    const std::vector<Case> cases = {
        {"nested lists", "a (b (c)) d ) x"},
        {"parenthesis inside a string", "\"c)\" ) x"},
        {"escaped quote inside a string", "\"esc \\\" )\" ) x"},
        {"quote inside an atom is no string", "d\"e ) x"},
        {"strings side by side", "\"a\"\"b)\" ) x"},
        {"comment line", "\n  # comment )\n ) x"},
        {"comment on a line of its own, no indent", "\n# ) )\n) x"},
        {"hash inside a line is no comment", "a#b ) x"},
        {"long atoms and strings", pad + " \"" + pad + ")\" " + pad + "\"" + pad + " ) x"},
        {"deep nesting", std::string(100000, '(') + std::string(100000, ')') + ") x"},
    };
    // The x after each list is the probe: a skip that counts a parenthesis in a string or comment
    // stops early or late and does not meet x next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "(" + c.rest;
        kicad::Lexer lexer(text);
        kicad::Token token;
        ASSERT_TRUE(lexer.Next(token));
        ASSERT_EQ(token.kind, kicad::TokenKind::Open);
        ASSERT_TRUE(lexer.SkipRestOfList()) << lexer.Fault();
        ASSERT_TRUE(lexer.Next(token));
        EXPECT_EQ(token.kind, kicad::TokenKind::Atom);
        EXPECT_EQ(token.text, "x");
    }
    // A string may not run over a line end. The fault is placed at offset 3, the quote that opens
    // the string, not at the line break.
    kicad::Lexer unclosed("(a \"b\nc\")");
    kicad::Token token;
    ASSERT_TRUE(unclosed.Next(token));
    EXPECT_FALSE(unclosed.SkipRestOfList());
    EXPECT_EQ(unclosed.FaultOffset(), 3u);
}

TEST(KicadLexer, KeywordsEqualOnlyTheirOwnBytes)
{
    // Each length compares in its own way (bytes, two words of 4 or of 8):
    // a change of any one byte, or of the length, must be seen.
    const auto check = [](std::string_view word, auto is) {
        SCOPED_TRACE(std::string(word));
        EXPECT_TRUE(is(word));
        std::string longer(word);
        longer.push_back(word.back());
        EXPECT_FALSE(is(longer));
        EXPECT_FALSE(is(word.substr(0, word.size() - 1)));
        for (std::size_t i = 0; i < word.size(); ++i) {
            std::string changed(word);
            // Flipping this bit turns a letter into its other case, so the comparison must also
            // tell Pad from pad.
            changed[i] = static_cast<char>(changed[i] ^ 0x20);
            EXPECT_FALSE(is(changed)) << "byte " << i;
        }
    };
    // The words cover lengths 2, 3, 4, 5, 7, 8, 9, 13, 16 and 22, on both sides of the word sizes
    // 4, 8 and 16.
    check("at", [](std::string_view t) { return kicad::Is(t, "at"); });
    check("pad", [](std::string_view t) { return kicad::Is(t, "pad"); });
    check("size", [](std::string_view t) { return kicad::Is(t, "size"); });
    check("start", [](std::string_view t) { return kicad::Is(t, "start"); });
    check("chamfer", [](std::string_view t) { return kicad::Is(t, "chamfer"); });
    check("property", [](std::string_view t) { return kicad::Is(t, "property"); });
    check("thru_hole", [](std::string_view t) { return kicad::Is(t, "thru_hole"); });
    check("chamfer_ratio", [](std::string_view t) { return kicad::Is(t, "chamfer_ratio"); });
    check("roundrect_rratio", [](std::string_view t) { return kicad::Is(t, "roundrect_rratio"); });
    check("exclude_from_pos_files", [](std::string_view t) { return kicad::Is(t, "exclude_from_pos_files"); });
}

TEST(KicadLexer, PositionsCountLinesAndCharacters)
{
    const std::string text = "ab\n\xC2\xB5x(";
    const kicad::TextPosition p = kicad::PositionOf(text, text.size() - 1);
    EXPECT_EQ(p.line, 2u);
    EXPECT_EQ(p.column, 3u); // the two bytes of the micro sign are one character
}

} // namespace
} // namespace tavrel
