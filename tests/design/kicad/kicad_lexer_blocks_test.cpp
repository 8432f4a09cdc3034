// The lexer scans sixteen bytes at a time where the text allows and byte by
// byte near its end: every case here is tried with the bytes that matter at
// every place of a block and in the last bytes of the text.

#include "design/kicad/kicad_lexer.h"
#include "design/kicad/kicad_number.h"
#include "design/kicad/kicad_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {
namespace {

std::vector<std::string> Tokens(const std::string& text, bool bars)
{
    kicad::Lexer lexer(text);
    lexer.SetBarIsToken(bars);
    std::vector<std::string> seen;
    kicad::Token token;
    while (lexer.Next(token) && token.kind != kicad::TokenKind::End) {
        switch (token.kind) {
        case kicad::TokenKind::Open: seen.push_back("("); break;
        case kicad::TokenKind::Close: seen.push_back(")"); break;
        case kicad::TokenKind::Bar: seen.push_back("|"); break;
        case kicad::TokenKind::String: seen.push_back("s:" + std::string(token.text)); break;
        default: seen.push_back(std::string(token.text)); break;
        }
    }
    return seen;
}

TEST(KicadLexerBlocks, AtomsEndAtTheSameByteWhereverTheyLie)
{
    // Control bytes other than tab, CR and LF (and NUL) are atom bytes; a
    // quote, '#' and (without bars) '|' inside an atom are too.
    const std::string body = "a\x01\x1f\"#|\x7f\xc3\xa9z";
    struct End {
        const char* name;
        std::string separator;
        bool bars;
        std::vector<std::string> after; // tokens after the atom
    };
    const std::vector<End> ends = {
        {"space", " b)", false, {"b", ")"}},
        {"tab", "\tb)", false, {"b", ")"}},
        {"CR", "\rb)", false, {"b", ")"}},
        {"LF", "\nb)", false, {"b", ")"}},
        {"NUL", std::string(1, '\0') + "b)", false, {"b", ")"}},
        {"open", "(b))", false, {"(", "b", ")", ")"}},
        {"close", ")", false, {")"}},
        {"bar as token", "|b)", true, {"|", "b", ")"}},
        {"end of text", "", false, {}},
    };
    for (const End& end : ends) {
        for (std::size_t lead = 0; lead < 20; ++lead) {
            for (std::size_t extra = 0; extra < 20; ++extra) {
                SCOPED_TRACE(std::string(end.name) + ", lead " + std::to_string(lead) + ", extra " +
                             std::to_string(extra));
                const std::string atom = std::string(extra, 'x') + (end.bars ? "a\x01\"#z" : body);
                const std::string text = std::string(lead, ' ') + "(" + atom + end.separator;
                std::vector<std::string> wanted = {"(", atom};
                wanted.insert(wanted.end(), end.after.begin(), end.after.end());
                EXPECT_EQ(Tokens(text, end.bars), wanted);

                kicad::Lexer lexer(text);
                lexer.SetBarIsToken(end.bars);
                std::string_view head;
                std::size_t offset = 0;
                ASSERT_EQ(lexer.NextHead(head, offset), kicad::Lexer::kHeadList);
                EXPECT_EQ(head, atom);
                EXPECT_EQ(offset, lead);
            }
        }
    }
}

TEST(KicadLexerBlocks, SkippedListsEndAtTheSameParenthesisWhereverItLies)
{
    const std::vector<std::string> contents = {
        "a (b (c)) d",
        "\"c)(\" (e \"f\\\")\")",
        "d\"e ( f)",                 // a quote inside an atom starts no string
        "\"a\"\"b)\"",               // a string right after a string
        "x\n\t# ) ( comment\n\t(y)", // a comment line
        "a#b (c) #d",                // '#' inside a line starts no comment
    };
    for (std::size_t c = 0; c < contents.size(); ++c) {
        for (std::size_t lead = 0; lead < 34; ++lead) {
            for (std::size_t tail = 0; tail < 3; ++tail) {
                SCOPED_TRACE("case " + std::to_string(c) + ", lead " + std::to_string(lead) + ", tail " +
                             std::to_string(tail));
                // The list's ')' at every place of a block; the next head
                // either far from the end or in the last bytes of the text.
                const std::string text = "(skip " + std::string(lead, ' ') + contents[c] + ")(next" +
                                         (tail == 0   ? ")"
                                          : tail == 1 ? " 1 2)" + std::string(40, ' ')
                                                      : "");
                kicad::Lexer lexer(text);
                std::string_view head;
                std::size_t offset = 0;
                ASSERT_EQ(lexer.NextHead(head, offset), kicad::Lexer::kHeadList);
                ASSERT_TRUE(lexer.SkipRestOfList()) << lexer.Fault();
                ASSERT_EQ(lexer.NextHead(head, offset), kicad::Lexer::kHeadList);
                EXPECT_EQ(head, "next");
                EXPECT_EQ(offset, text.find(")(next") + 1);
            }
        }
    }
    // Unclosed: the fault at the end of the text, wherever the text ends.
    for (std::size_t lead = 0; lead < 34; ++lead) {
        const std::string text = "(skip " + std::string(lead, ' ') + "(a) \"b)\"";
        kicad::Lexer lexer(text);
        std::string_view head;
        std::size_t offset = 0;
        ASSERT_EQ(lexer.NextHead(head, offset), kicad::Lexer::kHeadList);
        EXPECT_FALSE(lexer.SkipRestOfList());
        EXPECT_EQ(lexer.FaultOffset(), text.size());
    }
}

// Where the skip ends, or where and why it fails, read token by token: the
// lexer's own tokens decide every string, comment and parenthesis.
struct SkipEnd {
    bool ok = false;
    std::size_t offset = 0; // after the ')' or at the fault
    std::string fault;
    bool operator==(const SkipEnd&) const = default;
};

SkipEnd SkipByTokens(kicad::Lexer& lexer)
{
    std::size_t depth = 1;
    kicad::Token token;
    for (;;) {
        if (!lexer.Next(token)) {
            return {false, lexer.FaultOffset(), lexer.Fault()};
        }
        if (token.kind == kicad::TokenKind::End) {
            return {false, lexer.Text().size(), "')'"};
        }
        if (token.kind == kicad::TokenKind::Open) {
            ++depth;
        } else if (token.kind == kicad::TokenKind::Close && --depth == 0) {
            return {true, lexer.Offset(), {}};
        }
    }
}

SkipEnd SkipAtOnce(kicad::Lexer& lexer)
{
    if (!lexer.SkipRestOfList()) {
        return {false, lexer.FaultOffset(), lexer.Fault()};
    }
    return {true, lexer.Offset(), {}};
}

TEST(KicadLexerBlocks, SkippedListsEndWhereTheirTokensDo)
{
    // Short one-line lists take a quick path that hands anything unusual to
    // the full scan; every text here is skipped both ways from its head.
    const std::vector<std::string> lists = {
        "(uuid \"5f750d69\")",
        "(type solid)",
        "(net 3 \"GND\")",
        "(layer \"B.Fab\") x",
        "(a \"b\"\"c)\")",   // a string right after a string
        "(a \"b\"c \"d)\")", // an atom right after a string
        "(a b\"c \"d)\")",   // a quote inside an atom
        "(a \"b\\\")\" c)",  // an escaped quote
        "(a \"b\nc\")",      // a line end inside a string: a fault
        "(a \"b\rc\")",
        "(a x\n# ) comment\n)", // a comment after a line end
        "(a x\t# )\n)",         // '#' after a tab on the head's line
        "(a #b )",              // '#' inside a line
        "(a  b)",               // two spaces
        "(a b(c))",
        "(a \"b\" (c))",
        "(a b", // unclosed
        "(a \"b",
        "(a \"b\"",
        "(a ",
        "(a b\x01|c)",
        "(a b\x01c d)",                         // a control byte inside an atom
        "(a abcdefghijklmnopqrstuvwxyz0123 b)", // an atom longer than a mask
        // Words, then the exact scan from after the last whole one.
        "(a \"b\"\n\t(c \"d)\")\n)",
        "(a b\n(c))",
        "(a \"b\" c\"d\" (e))", // a quote inside an atom after a string
        "(a b|\"c)\" d)",       // a quote after a bar: a string only where bars are tokens
        "(a \"b\"\"c\nd\")",    // a string right after a string, its line end a fault
        "(a b \"c\nd\")",
        "(a \"b\"\n# ) comment\n)",
        "(a b#c\n#)\n)",
        "(a \"b\" \"c\\\"\" (d \"e)\"))", // an escaped quote after a whole string
        "(a \"b\"\t\"c)\")",
    };
    // Strings met by the exact scan's blocks, passed there where they end
    // plainly within four.
    const std::string x20(20, 'x');
    const std::vector<std::string> blockStrings = {
        "(a\n\t(b \"c)d(e\")\n)",                                   // parentheses inside
        "(a\n\t(uuid \"12345678-(234-5678-)234-123456789abc\")\n)", // past a block
        "(a\n\t(b x\"c\" \"d)\")\n)",                               // a quote inside an atom, then a string
        "(a\n\t(b \"c\"\"d)\")\n)",                                 // a string right after a string
        "(a\n\t(b \"c\")\"d)\"\n)",                                 // a quote right after a ')'
        "(a\n\t(b c|\"d)\" e)\n)",                                  // a quote after a bar
        "(a\n\t(b \"" + std::string(63, 'x') + "\")\n)",            // ends in the fourth block
        "(a\n\t(b \"" + std::string(64, 'x') + "\")\n)",            // ends after it
        "(a\n\t(b \"" + std::string(70, 'x') + ")\")\n)",           // a ')' past the blocks
        "(a\n\t(b \"" + x20 + x20 + "\\\")\" c)\n)",                // an escaped quote past a block
        "(a\n\t(b \"" + x20 + "\nc)\")\n)",                         // a line end past a block: a fault
        "(a\n\t(b \"" + x20 + "\rc)\")\n)",                         // a CR past a block
        "(a\n\t(b \"" + x20,                                        // unclosed
    };
    std::vector<std::string> all = lists;
    all.insert(all.end(), blockStrings.begin(), blockStrings.end());
    for (const std::string& list : all) {
        for (bool bars : {false, true}) {
            for (std::size_t lead = 0; lead < 20; ++lead) {
                // Blanks after the list give the masks room to read.
                for (const std::size_t room : {std::size_t{0}, std::size_t{20}, std::size_t{64}}) {
                    SCOPED_TRACE(list + (bars ? ", bars" : "") + ", lead " + std::to_string(lead) + ", room " +
                                 std::to_string(room));
                    const std::string text = std::string(lead, ' ') + list + std::string(room, ' ');
                    kicad::Lexer tokens(text);
                    kicad::Lexer atOnce(text);
                    tokens.SetBarIsToken(bars);
                    atOnce.SetBarIsToken(bars);
                    std::string_view head;
                    std::size_t offset = 0;
                    ASSERT_EQ(tokens.NextHead(head, offset), kicad::Lexer::kHeadList);
                    ASSERT_EQ(atOnce.NextHead(head, offset), kicad::Lexer::kHeadList);
                    EXPECT_EQ(SkipAtOnce(atOnce), SkipByTokens(tokens));
                }
            }
        }
    }
}

TEST(KicadLexerBlocks, StringListsPassedAtAKnownLengthEndWhereTheSkipDoes)
{
    // (uuid "...") at the length of the last one: taken at once only where
    // the skip would end at that length, and always where the string is plain.
    for (std::size_t count = 0; count <= 50; ++count) {
        for (const char odd : {'"', '\\', '\n', '\r', ' ', '\x01', 'a'}) {
            for (std::size_t at = 0; at <= count; ++at) { // at == count: no odd byte
                std::string contents(count, 'x');
                if (at < count) {
                    contents[at] = odd;
                }
                const std::string text = "(uuid \"" + contents + "\")" + std::string(64, ' ') + "(next)";
                const bool plain = at == count || odd == 'a';
                for (const std::size_t length : {count + 4, count + 3, count + 5, std::size_t{4}, std::size_t{53}}) {
                    SCOPED_TRACE("count " + std::to_string(count) + ", byte " + std::to_string(int{odd}) + " at " +
                                 std::to_string(at) + ", length " + std::to_string(length));
                    kicad::Lexer passed(text);
                    kicad::Lexer skipped(text);
                    std::string_view head;
                    std::size_t offset = 0;
                    ASSERT_EQ(passed.NextHead(head, offset), kicad::Lexer::kHeadList);
                    ASSERT_EQ(skipped.NextHead(head, offset), kicad::Lexer::kHeadList);
                    const SkipEnd end = SkipAtOnce(skipped);
                    if (passed.PassString(length)) {
                        EXPECT_TRUE(end.ok);
                        EXPECT_EQ(passed.Offset(), end.offset);
                    } else {
                        EXPECT_EQ(passed.Offset(), text.find(' ')); // nothing read
                        EXPECT_FALSE(plain && length == count + 4 && length >= 5 && length <= 52);
                    }
                }
            }
        }
    }
}

TEST(KicadLexerBlocks, ListHeadsEndWhereTheirAtomsDo)
{
    // Every byte at every place of heads of up to twenty bytes, so that the
    // eight-at-a-time scan of keyword bytes meets each at each place of a word.
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t length = 1; length <= 20; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string head(length, 'k');
                head.insert(head.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(byte));
                // With room after the head too: the inline step reads those.
                for (const std::string& after : {std::string(" 1)"), std::string(")"), std::string(),
                                                 " 1)" + std::string(48, ' '), ")" + std::string(48, '\n')}) {
                    const std::string text = "\n\t(" + head + after;
                    SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(at) + " of " +
                                 std::to_string(length) + ", then \"" + after + "\"");
                    kicad::Lexer tokens(text);
                    kicad::Token token;
                    ASSERT_TRUE(tokens.Next(token));
                    ASSERT_EQ(token.kind, kicad::TokenKind::Open);
                    const bool atomFirst =
                        tokens.Next(token) && token.kind == kicad::TokenKind::Atom && token.offset == 3;

                    kicad::Lexer lexer(text);
                    std::string_view seen;
                    std::size_t offset = 0;
                    const int kind = lexer.NextHead(seen, offset);
                    if (kind == kicad::Lexer::kHeadOther) {
                        // Nothing read: the token steps take it from here.
                        kicad::Token open;
                        ASSERT_TRUE(lexer.Next(open));
                        EXPECT_EQ(open.kind, kicad::TokenKind::Open);
                        EXPECT_EQ(open.offset, 2u);
                        continue;
                    }
                    ASSERT_TRUE(atomFirst);
                    ASSERT_EQ(kind, kicad::Lexer::kHeadList);
                    EXPECT_EQ(seen, token.text);
                    EXPECT_EQ(offset, 2u);
                    EXPECT_EQ(lexer.Offset(), tokens.Offset());
                }
            }
        }
    }
}

TEST(KicadLexerBlocks, PlainNumbersReadTheSameWhereverTheTextEnds)
{
    // Far from the text's end no byte is checked against it: each list here
    // ends at every distance from the end, in a buffer of exactly the text's
    // size (the sanitizer build sees any byte read past it), and reads as its
    // tokens do or is refused, the same at every distance.
    const std::vector<std::string> lists = {
        " 1 2)",
        " -0.51 0 45)",
        " 123456789.123456789 -987654321.5 0.000000001)",
        " 1234567890 1)",
        " 1.1234567891 2)",
        " 1 2 3 4)",
        " 1)",
        " 1 2",
        " 1 2 ",
        " 1 -",
        " 1 2.",
        " .5 -.5)",
        " 1  2)",
        " 1 2 unlocked)",
        " 1e3 2)",
        " 1 2(",
        " 999999999 999999999 999999999)",
    };
    for (const std::string& list : lists) {
        std::vector<int> counts;
        for (std::size_t trail = 0; trail <= 120; ++trail) {
            SCOPED_TRACE("\"" + list + "\" with " + std::to_string(trail) + " bytes after it");
            const std::string text = "(at" + list + std::string(trail, 'x');
            const std::unique_ptr<char[]> bytes(new char[text.size()]);
            std::memcpy(bytes.get(), text.data(), text.size());
            const std::string_view view(bytes.get(), text.size());

            kicad::Lexer lexer(view);
            std::string_view head;
            std::size_t offset = 0;
            ASSERT_EQ(lexer.NextHead(head, offset), kicad::Lexer::kHeadList);
            std::int64_t values[3] = {};
            const int count = lexer.PlainNumbers<2, 1>(values);
            counts.push_back(count);
            EXPECT_EQ(count, counts.front());
            if (count < 0) {
                continue;
            }
            kicad::Lexer tokens(view);
            ASSERT_EQ(tokens.NextHead(head, offset), kicad::Lexer::kHeadList);
            kicad::Token token;
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(tokens.Next(token));
                std::int64_t value = 0;
                ASSERT_EQ(kicad::ParseBillionths(token.text, value), kicad::NumberFault::None);
                EXPECT_EQ(values[i], value);
            }
            ASSERT_TRUE(tokens.Next(token));
            EXPECT_EQ(token.kind, kicad::TokenKind::Close);
            EXPECT_EQ(lexer.Offset(), tokens.Offset());
        }
    }
}

TEST(KicadLexerBlocks, IndentedHeadsStartAfterTheirTabs)
{
    // A line end and its tabs before '(' are passed byte by byte inline and eight at a
    // time near the text's end: runs of
    // every length up to past two words, then what may follow them.
    for (std::size_t tabs = 0; tabs <= 20; ++tabs) {
        for (const std::string& next : {std::string("(at 1 2)"), std::string(" (at 1 2)"), std::string("\x89(at)"),
                                        std::string("\n(at)"), std::string(")"), std::string("")}) {
            // Near the text's end, and with room for the inline step.
            for (const std::size_t trail : std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 48}) {
                // Appended: GCC 12 at -O3 takes "\n" + std::string(...) for an
                // overlapping copy (-Wrestrict, a false alarm).
                const std::string text = std::string(1, '\n').append(tabs, '\t').append(next).append(trail, '\t');
                SCOPED_TRACE(std::to_string(tabs) + " tabs, then \"" + next + "\" and " + std::to_string(trail));
                const std::vector<std::string> expected = Tokens(text, false);
                kicad::Lexer lexer(text);
                std::string_view head;
                std::size_t offset = 0;
                std::vector<std::string> seen;
                switch (lexer.NextHead(head, offset)) {
                case kicad::Lexer::kHeadList: seen = {"(", std::string(head)}; break;
                case kicad::Lexer::kHeadClose: seen = {")"}; break;
                default: break;
                }
                kicad::Token token;
                while (lexer.Next(token) && token.kind != kicad::TokenKind::End) {
                    seen.push_back(token.kind == kicad::TokenKind::Open    ? "("
                                   : token.kind == kicad::TokenKind::Close ? ")"
                                                                           : std::string(token.text));
                }
                EXPECT_EQ(seen, expected);
                if (!expected.empty() && expected[0] == "(") {
                    EXPECT_EQ(offset, text.find('('));
                }
            }
        }
    }
}

TEST(KicadLexerBlocks, GuessedHeadsAreTheHeadsTheirBytesGive)
{
    // A guess is made from one element and tried on another whose bytes are
    // the same but for one, at each place through the byte after the head:
    // the answer must be the one read without a guess. Each text has room
    // after it, so that the inline steps (not those near the end) are tried.
    const std::string room(48, ' ');
    const std::vector<std::string> elements = {
        "\n\t\t(at 1 2)",
        "\n\t\t\t(layers \"F.Cu\")",
        " (size 1 1)",
        "(uuid x)",
        "\n\t)",
        "\n)",
        "\n\t\t(at\n",
        "\n\t(footprint \"A\"",
        "\n\t\t\t\t\t\t\t\t\t\t(width 1)",
    };
    const std::string bytes = std::string("\t\n\r #\"()|_az09AZ-.\x80\xff") + '\0';
    struct Step {
        int kind;
        std::string head;
        std::size_t offset;
        std::size_t end;
    };
    const auto read = [&](const std::string& text, kicad::Lexer::HeadGuess* guess) {
        kicad::Lexer lexer(text);
        std::string_view head;
        std::size_t offset = 0;
        const int kind = guess != nullptr ? lexer.NextHead(head, offset, *guess) : lexer.NextHead(head, offset);
        if (kind == kicad::Lexer::kHeadOther) {
            return Step{kind, "", 0, lexer.Offset()};
        }
        return Step{kind, std::string(kind == kicad::Lexer::kHeadList ? head : std::string_view()), offset,
                    lexer.Offset()};
    };
    for (const std::string& trained : elements) {
        for (const std::string& element : elements) {
            std::vector<std::string> texts = {element};
            for (std::size_t at = 0; at < 18 && at < element.size(); ++at) {
                for (const char byte : bytes) {
                    std::string changed = element;
                    changed[at] = byte;
                    texts.push_back(changed);
                }
            }
            for (const std::string& text : texts) {
                SCOPED_TRACE("guessed from \"" + trained + "\", read \"" + text + "\"");
                kicad::Lexer::HeadGuess guess;
                read(trained + room, &guess);
                const Step guessed = read(text + room, &guess);
                const Step exact = read(text + room, nullptr);
                EXPECT_EQ(guessed.kind, exact.kind);
                EXPECT_EQ(guessed.head, exact.head);
                EXPECT_EQ(guessed.offset, exact.offset);
                EXPECT_EQ(guessed.end, exact.end);
            }
        }
    }
}

} // namespace
} // namespace tavrel
