/*
 * Checks the JSON lexer on its own, without a parser: which token each piece of text gives, what
 * value it carries, and where reading stands afterwards. The first two tests run whole texts
 * through Tokens(), which scans until the end or a fault and writes the result as one line to
 * compare with a table. The others call the lexer directly, for floats out of range and for the
 * short cuts a parser uses in place of Scan(). Those short cuts must agree with the general scan
 * in token, text and position, so the last test runs two lexers over the same text and compares
 * them.
 */
#include "design/json/json_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::json {
namespace {

using namespace std::string_literals;

// The tokens of a whole text in a short notation, each followed by the
// lexer's Position() after it: "{@1 S:a@4 ..." and "END@9"; a fault ends the
// list as "Literal@2".
std::string Tokens(std::string_view text)
{
    // Indexed by the numeric value of the lexer's fault, so the names must stay in the order of
    // that enumeration. A fault inserted in its middle without a name here would shift the names
    // after it.
    static const char* const kFaults[] = {"None",           "Bom",      "Literal", "NumberMinus", "NumberDot",
                                          "NumberExponent", "Unclosed", "Control", "Escape",      "Hex",
                                          "Surrogate",      "Utf8",     "Overflow"};
    Lexer lexer(text);
    std::string out;
    // The bound keeps a lexer that never reports an end from hanging the test: the list then stops
    // without END and fails its comparison. A table row that needs more than 100 tokens would need
    // a higher bound.
    for (int n = 0; n < 100; ++n) {
        const Token token = lexer.Scan();
        if (!out.empty()) {
            out += ' ';
        }
        switch (token) {
        case Token::BeginArray: out += '['; break;
        case Token::EndArray: out += ']'; break;
        case Token::BeginObject: out += '{'; break;
        case Token::EndObject: out += '}'; break;
        case Token::NameSeparator: out += ':'; break;
        case Token::ValueSeparator: out += ','; break;
        case Token::True: out += "true"; break;
        case Token::False: out += "false"; break;
        case Token::Null: out += "null"; break;
        // For a string, Text() is the decoded content without its quotes; for a float below it is
        // the number as spelled, so 2e3 stays "2e3" and no rounding enters the comparison.
        case Token::String: out += "S:" + std::string(lexer.Text()); break;
        case Token::Unsigned: out += "U:" + std::to_string(lexer.UnsignedValue()); break;
        case Token::Signed: out += "I:" + std::to_string(lexer.SignedValue()); break;
        case Token::Float: out += "F:" + std::string(lexer.Text()); break;
        case Token::End: out += "END"; break;
        case Token::Error: out += kFaults[static_cast<int>(lexer.Fault())]; break;
        }
        // Position() is read straight after the scan, before another token moves it. At the end it
        // is one more than the length: the empty text gives END@1.
        out += '@' + std::to_string(lexer.Position());
        if (token == Token::End || token == Token::Error) {
            break;
        }
    }
    return out;
}

// The text is a std::string so that it can hold a NUL byte, with its length kept. The expected
// list never contains one, so a plain C string is enough there.
struct TokenCase {
    const char* what;
    std::string text;
    const char* tokens;
};

TEST(JsonLexer, TokensAndWhereEachEnds)
{
    // Positions count bytes, not characters. The row with the NUL needs its s suffix, or the text
    // would be cut to "1". The lexer leaves grammar alone: "01" is simply two numbers, for its
    // caller to refuse. Integers outside the 64-bit ranges turn into floats instead of faults. The
    // surrogate pair d83d de00 combines to U+1F600, four bytes of UTF-8.
    const TokenCase cases[] = {
        {"structure", R"({"a": [1, -2]})", "{@1 S:a@4 :@5 [@7 U:1@8 ,@9 I:-2@12 ]@13 }@14 END@15"},
        {"literals", "[true,false,null]", "[@1 true@5 ,@6 false@11 ,@12 null@16 ]@17 END@18"},
        {"blanks of all four kinds", " \t\r\n[ ]\n", "[@5 ]@7 END@9"},
        {"an empty text", "", "END@1"},
        {"a byte order mark is skipped at the start", "\xEF\xBB\xBF[]", "[@4 ]@5 END@6"},
        {"a NUL byte outside a string is no token", "1\0 x"s, "U:1@1 Literal@2"},
        {"a leading zero makes two numbers", "01", "U:0@1 U:1@2 END@3"},
        {"minus zero is an integer", "-0", "I:0@2 END@3"},
        {"fraction and exponents are floats", "1.5 2e3 -4E-2 5e+1", "F:1.5@3 F:2e3@7 F:-4E-2@13 F:5e+1@18 END@19"},
        {"seven digits, then eight, read in words", "1234567 12345678 ", "U:1234567@7 U:12345678@16 END@18"},
        {"sixteen and seventeen digits", "1234567890123456 12345678901234567",
         "U:1234567890123456@16 U:12345678901234567@34 END@35"},
        {"the largest unsigned 64-bit integer", "18446744073709551615", "U:18446744073709551615@20 END@21"},
        {"one more is a float", "18446744073709551616", "F:18446744073709551616@20 END@21"},
        {"the smallest signed 64-bit integer", "-9223372036854775808", "I:-9223372036854775808@20 END@21"},
        {"one less is a float", "-9223372036854775809", "F:-9223372036854775809@20 END@21"},
        {"a number at the very end, shorter than a word", "[7]", "[@1 U:7@2 ]@3 END@4"},
        {"escapes are decoded", R"("a\"\\\/\b\f\n\r\t")", "S:a\"\\/\b\f\n\r\t@19 END@20"},
        {"\\u escapes and a surrogate pair become UTF-8", R"("\u00e9\u20AC\ud83d\ude00")",
         "S:\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80@26 END@27"},
        {"valid UTF-8 passes as it is", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 long enough for words\"",
         "S:\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 long enough for words@33 END@34"},
        {"a string with an escape after eight plain bytes", R"("abcdefghij\n")", "S:abcdefghij\n@14 END@15"},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

// The position shows how early each fault is noticed. In "1.e5" it is the third byte, the 'e'
// where a digit was due. A lone high surrogate is noticed at byte 8, where no second escape
// follows, but a lone low one already at byte 7, its last hex digit. C0 can't begin any valid
// sequence and fails at once, while ED can, so there the A0 after it is at fault.
TEST(JsonLexer, FaultsAndTheBytePositionAfterThem)
{
    // A fault lies in the byte before Position(); past the end counts as one byte more.
    const TokenCase cases[] = {
        {"a minus at the end", "-", "NumberMinus@2"},
        {"a minus before a letter", "-a", "NumberMinus@2"},
        {"a dot without digits", "1.e5", "NumberDot@3"},
        {"a dot at the end", "1.", "NumberDot@3"},
        {"an exponent without digits", "1e+]", "NumberExponent@4"},
        {"an exponent at the end", "2E", "NumberExponent@3"},
        {"a word that is no literal", "[tru]", "[@1 Literal@5"},
        {"a literal cut by the end", "nul", "Literal@4"},
        {"a byte that begins no token", "[x]", "[@1 Literal@2"},
        {"a string open at the end", "\"abc", "Unclosed@5"},
        {"a raw control character", "\"ab\x01\"", "Control@4"},
        {"a raw tab", "\"\t\"", "Control@2"},
        {"an unknown escape", R"("a\x")", "Escape@4"},
        {"a backslash at the end", "\"\\", "Escape@3"},
        {"a \\u with a non-hexadecimal digit", R"("\u12G4")", "Hex@6"},
        {"a \\u cut by the end", "\"\\u12", "Hex@6"},
        {"a high surrogate alone", R"("\ud800")", "Surrogate@8"},
        {"a high surrogate before a non-surrogate", R"("\ud800\u0041")", "Surrogate@13"},
        {"a low surrogate alone", R"("\udc00")", "Surrogate@7"},
        {"a lead byte without its continuation", "\"\xC3(\"", "Utf8@3"},
        {"an overlong form", "\"\xC0\x80\"", "Utf8@2"},
        {"a surrogate in UTF-8", "\"\xED\xA0\x80\"", "Utf8@3"},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", "Utf8@3"},
        {"UTF-8 cut by the end", "\"\xE2\x82", "Utf8@4"},
        {"invalid UTF-8 after an escape", "\"\\n\xFF\"", "Utf8@4"},
        {"a broken byte order mark", "\xEF\xBB[]", "Bom@3"},
        {"a byte order mark cut by the end", "\xEF", "Bom@2"},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

TEST(JsonLexer, FloatsBeyondADoubleAreNotFinite)
{
    struct Case {
        const char* text;
        bool finite;
    };
    // Neither the exponent nor the digits decide alone: 0.001e311 is 1e308 and fits, while a long
    // row of digits before e300 does not. A zero stays zero under any exponent, and exponents too
    // long for an integer must still count as huge, or as tiny when negative, and not wrap round.
    const Case cases[] = {
        {"1e308", true},
        {"1.7976931348623157e308", true},  // the largest double
        {"1.7976931348623158e308", true},  // still rounds to it
        {"1.7976931348623159e308", false}, // rounds beyond it
        {"1e309", false},
        {"-1e309", false},
        {"0.001e311", true},
        {"100000000000000000000000e300", false},
        {"1e99999999999999999999999", false},
        {"1e-400", true}, // too small reads as zero: no fault
        {"-0.00001e-99999999999999999999", true},
        {"4.9e-324", true},
        {"0e99999", true},
        {"0.0e99999", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Lexer lexer(c.text);
        // Being too large is no scan fault: the token is still Float, and a caller that needs a
        // usable number has to ask IsFinite() itself.
        ASSERT_EQ(lexer.Scan(), Token::Float);
        EXPECT_EQ(lexer.IsFinite(), c.finite);
    }
}

TEST(JsonLexer, ShortCutsGiveWhatScanGives)
{
    // The parser's short cuts after blanks, and the head of a key in and beyond the text.
    const std::string text = R"({ "padStyle" :  -12 , "id"})";
    Lexer lexer(text);
    ASSERT_EQ(lexer.Scan(), Token::BeginObject);
    ASSERT_EQ(lexer.ScanKey(), Token::String);
    EXPECT_EQ(lexer.Text(), "padStyle");
    EXPECT_EQ(lexer.Head(), HeadOf("padStyle"));
    EXPECT_EQ(lexer.ScanPunctuation(':', Token::NameSeparator), Token::NameSeparator);
    ASSERT_EQ(lexer.ScanValue(), Token::Signed);
    EXPECT_EQ(lexer.SignedValue(), -12);
    // Peek() passes the blank after -12 and shows the comma without taking it; Skip() then takes
    // it, so that ScanKey() starts at the next key.
    EXPECT_EQ(lexer.Peek(), ',');
    lexer.Skip();
    ASSERT_EQ(lexer.ScanKey(), Token::String);
    EXPECT_EQ(lexer.Head(), HeadOf("id"));
    // The wanted ':' is missing here, so the call falls back to the token that is there, the
    // closing brace, and takes it. A caller must therefore compare the result with the token it
    // asked for.
    EXPECT_EQ(lexer.ScanPunctuation(':', Token::NameSeparator), Token::EndObject); // what Scan() gives
    EXPECT_EQ(lexer.Peek(), -1);

    Lexer escaped(R"("a\tb")");
    ASSERT_EQ(escaped.Scan(), Token::String);
    // The head is that of the decoded text, three bytes with a real tab, not of the four
    // characters written between the quotes.
    EXPECT_EQ(escaped.Head(), HeadOf("a\tb"));
}

// An expected key is taken only where ScanKey() would give exactly it; else
// nothing is taken and ScanKey() reads on from the same place.
TEST(JsonLexer, AnExpectedKeyIsTakenOnlyWhereItIsThere)
{
    struct Case {
        const char* what;
        std::string text; // after a '{'
        std::string_view key;
        bool taken;
    };
    const std::string pad = std::string(20, ' '); // enough text after the key for a word's load
    // Two rows are refused although ScanKey() would find the key: "id" spelled with an escape, and
    // "id" too close to the end of the text. So false means only that the short cut did not apply,
    // not that the key is absent, and the caller has to go on with ScanKey().
    const std::vector<Case> cases = {
        {"short", R"( "id":1)" + pad, "id", true},
        {"eight bytes", R"("padStyle":1)" + pad, "padStyle", true},
        {"beyond eight bytes", R"("components":[])" + pad, "components", true},
        {"another key", R"("name":1)" + pad, "id", false},
        {"a longer key", R"("idx":1)" + pad, "id", false},
        {"a shorter key", R"("padStyl":1)" + pad, "padStyle", false},
        {"differs after eight bytes", R"("componentz":[])" + pad, "components", false},
        {"written with an escape", R"("i\u0064":1)" + pad, "id", false},
        {"too near the end for a word", R"("id":1})", "id", false},
        {"no string", R"(}   )" + pad, "id", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both lexers read this one string, so their positions can be compared directly.
        const std::string text = "{" + c.text;
        Lexer taking(text);
        ASSERT_EQ(taking.Scan(), Token::BeginObject);
        Lexer scanning(text);
        ASSERT_EQ(scanning.Scan(), Token::BeginObject);
        // The plain scan is the reference: its token, text and position are what the other lexer
        // has to reach, in one step or two.
        const Token scanned = scanning.ScanKey();
        const bool taken = taking.TakeKey(c.key, HeadOf(c.key));
        EXPECT_EQ(taken, c.taken);
        if (taken) {
            ASSERT_EQ(scanned, Token::String);
            EXPECT_EQ(taking.Text(), scanning.Text());
        } else {
            // After a refusal the same lexer must still give the reference's token, which for the
            // last row is no string. Had TakeKey() moved past part of the key, this scan would
            // start in the wrong place.
            EXPECT_EQ(taking.ScanKey(), scanned);
        }
        // Holds on both paths: a taken key is consumed up to and including its closing quote, just
        // as ScanKey() does it.
        EXPECT_EQ(taking.Position(), scanning.Position());
    }
}

} // namespace
} // namespace tavrel::json
