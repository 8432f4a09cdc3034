#pragma once
// The token stream of a KiCad s-expression file: one pass over the text, no
// copies except for quoted strings that hold escapes, and no recursion. Nested
// lists that nobody reads are skipped by counting parentheses.

#include "base/text_helpers.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "design/kicad/kicad_scan.h"

namespace tavrel::kicad {

enum class TokenKind : std::uint8_t {
    Open,   // (
    Close,  // )
    Atom,   // an unquoted run: keyword, number or bare text
    String, // a quoted string, escapes decoded
    Bar,    // | (a token of its own in files of format 20240706 and later)
    End,    // end of the text
};

struct Token {
    TokenKind kind = TokenKind::End;
    // Atom text or decoded string contents; valid until the next call of the lexer.
    std::string_view text;
    std::size_t offset = 0; // where the token starts
};

/// A place in the text, both counted from 1; the column counts characters
/// (UTF-8 sequences), so that it matches what an editor shows.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPosition PositionOf(std::string_view text, std::size_t offset);

/// Well-formed UTF-8 (base/text_helpers.h).
using tavrel::IsUtf8;

/// Whether the K bytes at a and b are the same (K is 4 or 8), in one compare.
template <std::size_t K>
bool SameBytes(const char* a, const char* b)
{
    using Word = std::conditional_t<K == 8, std::uint64_t, std::uint32_t>;
    static_assert(sizeof(Word) == K);
    Word x;
    Word y;
    std::memcpy(&x, a, K);
    std::memcpy(&y, b, K);
    return x == y;
}

/// Equality with a literal of known length: compiled to a few compares, where
/// string_view's operator== calls memcmp with a run-time length.
template <std::size_t N>
bool Is(std::string_view text, const char (&literal)[N])
{
    constexpr std::size_t kLength = N - 1;
    if (text.size() != kLength) {
        return false;
    }
    // Keywords of 4 to 16 bytes as two overlapping words: GCC calls memcmp
    // for odd lengths and those past 8, once for every head of that length
    // (docs/performance.md, third pass, the reader on one thread: -1.8% of a
    // run's instructions). Another compiler may inline memcmp itself; the
    // words give the same answer either way.
    if constexpr (kLength >= 8 && kLength <= 16) {
        return SameBytes<8>(text.data(), literal) && SameBytes<8>(text.data() + kLength - 8, literal + kLength - 8);
    } else if constexpr (kLength >= 4 && kLength < 8) {
        return SameBytes<4>(text.data(), literal) && SameBytes<4>(text.data() + kLength - 4, literal + kLength - 4);
    } else {
        return std::memcmp(text.data(), literal, kLength) == 0;
    }
}

class Lexer {
public:
    explicit Lexer(std::string_view text);

    /// From format 20240706 on, | separates tokens.
    void SetBarIsToken(bool on) { m_barIsToken = on; }

    /// No guess is learnt (HeadGuess): every element is read by the usual step.
    void SetNoGuesses(bool on) { m_noGuesses = on; }

    /// Continues from offset, which must start a line (a piece of a board cut
    /// between lines).
    void StartAt(std::size_t offset);

    /// Skips blanks and comments; true when nothing else is left.
    bool AtEnd();

    /// Reads the next token. False on a lexical fault (see Fault()).
    bool Next(Token& token);

    /// The usual next element of a list in one step: kHeadList with the head
    /// atom of a sub-list whose '(' is at offset (both read), kHeadClose at a
    /// ')' (read), else kHeadOther with nothing read (call Next()).
    enum : int { kHeadList, kHeadClose, kHeadOther };

    [[gnu::always_inline]] int NextHead(std::string_view& head, std::size_t& offset)
    {
        if (m_pos < m_headRoomEnd) {
            const int kind = UsualHead(head, offset);
            return kind != kHeadOther ? kind : OutOfLine(&Lexer::NextHeadSlow, head, offset);
        }
        return OutOfLine(&Lexer::NextHeadWords, head, offset);
    }

    /// What the next element of a list is likely to be: the bytes from its
    /// start through the byte after its head (or through its ')'), as an
    /// element at that place was the last time. Held by the caller, one for
    /// each place it walks, and brought up to date by NextHead.
    struct HeadGuess {
        Block16 bytes = ZeroBlock16();
        std::uint32_t mask = 0;   // the bytes that must match; 0: no guess
        std::uint32_t at = 0;     // where the '(' or ')' is
        std::uint32_t length = 0; // of the head; 0 for a ')'
        // Set by the caller for a list it skipped; kept by NextHead only
        // where the guess holds, so true after it means the same head again.
        bool skipped = false;
        std::uint32_t skipLength = 0; // of that list after its head, the last time
    };

    /// The same, with a guess: where the text repeats the guessed bytes, the
    /// element is known from them at once. The same bytes from the same
    /// place give the same element, so the answer is that of NextHead; what
    /// is gained is that the position after it does not wait on the masks of
    /// the bytes, and the step after it can start early (docs/performance.md,
    /// the parser's own work: 68.1 M instructions down to 64.4 M, 147 ms down
    /// to 138 ms).
    [[gnu::always_inline]] int NextHead(std::string_view& head, std::size_t& offset, HeadGuess& guess)
    {
        const char* data = m_text.data();
        const std::size_t pos = m_pos;
        if (pos < m_headRoomEnd) {
            const Block16 window = LoadBlock16(data + pos);
            const std::uint32_t same = SameMask16(window, guess.bytes);
            if (guess.mask != 0 && (same & guess.mask) == guess.mask) {
                return guess.length == 0 ? TakeClose(pos + guess.at, offset)
                                         : TakeHead(pos + guess.at, guess.length, head, offset);
            }
            guess.skipped = false;
            const int kind = UsualHead(head, offset);
            if (kind == kHeadOther) {
                guess.mask = 0;
                return OutOfLine(&Lexer::NextHeadSlow, head, offset);
            }
            // Through the byte after the head: the bytes the usual step read
            // (and no state but them: a comment depends on the line's start).
            const std::size_t span = kind == kHeadList ? offset - pos + head.size() + 2 : offset - pos + 1;
            if (span <= 16 && !m_noGuesses) {
                guess.bytes = window;
                guess.mask = (1u << span) - 1;
                guess.at = static_cast<std::uint32_t>(offset - pos);
                guess.length = kind == kHeadList ? static_cast<std::uint32_t>(head.size()) : 0;
            } else {
                guess.mask = 0;
            }
            return kind;
        }
        guess.skipped = false;
        return NextHead(head, offset);
    }

    /// The usual numbers of a list whose head has been read, straight from the
    /// text: `required` numbers and up to `optional` more, each after one space
    /// and written [-]digits[.digits] (nine digits at most on either side), then
    /// the list's ')' (read). Their count, or -1 for any other form, the lexer
    /// left where it was (out may be written); reading token by token then
    /// gives the same values or the exact fault. (Counts of 1, 0; 2, 0 and 2, 1.)
    template <int kRequired, int kOptional>
    int PlainNumbers(std::int64_t* out)
    {
        // A number reaches at most 23 bytes from its space (sign, nine digits,
        // a point, nine digits and the byte after each run).
        constexpr std::size_t kReach = 32 * (kRequired + kOptional) + 32;
        return m_text.size() - m_pos >= kReach ? PlainNumbersFrom<false, kRequired, kOptional>(out)
                                               : PlainNumbersFrom<true, kRequired, kOptional>(out);
    }

    /// Passes the rest of a list whose head has been read when it is one
    /// string after one space, `length` bytes with its quotes and the ')', as
    /// the same list's uuid or pin type was the last time: true, and the lexer
    /// past it; else false with nothing read. What SkipRestOfList would do
    /// there, checked at once at a length known beforehand (docs/performance.md,
    /// the per-list work: 55.53 M instructions down to 54.83 M).
    [[gnu::always_inline]] bool PassString(std::size_t length)
    {
        const char* data = m_text.data();
        const std::size_t pos = m_pos;
        if (length < 5 || length > 52 || m_text.size() - pos < 64 || data[pos + length - 1] != ')' ||
            data[pos + length - 2] != '"' || data[pos] != ' ' || data[pos + 1] != '"') {
            return false;
        }
        // No quote, backslash or line end inside. (Every byte up to the
        // quote stops, space and controls too: such a string takes the full
        // skip.)
        if (!NoStringStop(data + pos + 2, length - 4)) {
            return false;
        }
        m_pos = pos + length;
        m_atLineStart = false;
        return true;
    }

    /// Skips tokens up to and including the ')' that closes the list whose '('
    /// has been read, however deep its contents nest. False on a lexical fault
    /// or at the end of the text before that ')'.
    bool SkipRestOfList();

    /// Continues at offset, just after a token (a list's ')', an atom) that
    /// the caller has read by other means: so not at a line start.
    void PassTo(std::size_t offset)
    {
        m_pos = offset;
        m_atLineStart = false;
    }

    std::string_view Text() const { return m_text; }
    std::size_t Offset() const { return m_pos; }

    /// The last fault: where, and what was expected there.
    std::size_t FaultOffset() const { return m_faultOffset; }
    const std::string& Fault() const { return m_fault; }

private:
    // The bytes that may follow the usual head: a space, a line end or a parenthesis.
    static constexpr std::array<bool, 256> kEndsHead = [] {
        std::array<bool, 256> ends{};
        ends[' '] = ends['\n'] = ends['('] = ends[')'] = true;
        return ends;
    }();
    // Bytes of the usual keywords: lower-case letters, digits and '_', all
    // atom bytes whichever bytes end an atom.
    static bool IsKeywordByte(char c)
    {
        return static_cast<unsigned char>(c - 'a') < 26 || c == '_' || static_cast<unsigned char>(c - '0') < 10;
    }
    // The end of a run of the bytes a and b from pos, eight at a time: the
    // indentation after a line end (tabs and spaces) and before a nested list
    // head (tabs, three to six deep in a footprint). (docs/performance.md,
    // third pass, the reader on one thread: -1.2% with the steps of its row.)
    static std::size_t RunEnd(const char* data, std::size_t pos, std::size_t n, char a, char b)
    {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
            constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
            constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
            // The high bit of each byte of x that is not zero.
            const auto nonZero = [](std::uint64_t x) { return (((x & kLow7) + kLow7) | x) & kHigh; };
            const std::uint64_t wordA = kOnes * static_cast<unsigned char>(a);
            const std::uint64_t wordB = kOnes * static_cast<unsigned char>(b);
            while (pos + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, data + pos, 8);
                const std::uint64_t others = nonZero(word ^ wordA) & nonZero(word ^ wordB);
                if (others != 0) {
                    return pos + static_cast<std::size_t>(std::countr_zero(others) / 8);
                }
                pos += 8;
            }
        }
        while (pos < n && (data[pos] == a || data[pos] == b)) {
            ++pos;
        }
        return pos;
    }

    // The end of a run of keyword bytes from pos. Heads have two to sixteen
    // bytes: eight at a time, no branch on each byte. (docs/performance.md,
    // third pass, the reader on one thread: -1.9% of a run's instructions.)
    static std::size_t KeywordEnd(const char* data, std::size_t pos, std::size_t n)
    {
        if constexpr (std::endian::native == std::endian::little) {
            while (pos + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, data + pos, 8);
                const std::uint64_t keyword = words::Keyword(word);
                if (keyword != words::kHigh) {
                    return pos + static_cast<std::size_t>(std::countr_zero(~keyword & words::kHigh) / 8);
                }
                pos += 8;
            }
        }
        while (pos < n && IsKeywordByte(data[pos])) {
            ++pos;
        }
        return pos;
    }
    // The head step's answer, read: the ')' at `at`, or the '(' at `at` with
    // the keyword of `length` bytes after it.
    [[gnu::always_inline]] int TakeClose(std::size_t at, std::size_t& offset)
    {
        offset = at;
        m_pos = at + 1;
        m_atLineStart = false;
        return kHeadClose;
    }
    [[gnu::always_inline]] int TakeHead(std::size_t at, std::size_t length, std::string_view& head, std::size_t& offset)
    {
        offset = at;
        head = std::string_view(m_text.data() + at + 1, length);
        m_pos = at + 1 + length;
        m_atLineStart = false;
        return kHeadList;
    }
    // Inline for the layout writers use: a line end and tabs (or one space),
    // then '(' and a lower-case keyword, or ')'; 40 bytes or more ahead.
    // kHeadOther, with nothing read, for anything else, which the full step
    // reads from the same place: nothing is committed before the form is
    // certain, so both give the same answer. (docs/performance.md: the usual
    // head read inline, second pass, 0.790 s down to 0.754 s a run; the
    // indentation byte by byte, the parser's own work, 163 ms down to 153 ms.)
    [[gnu::always_inline]] int UsualHead(std::string_view& head, std::size_t& offset)
    {
        const char* data = m_text.data();
        std::size_t pos = m_pos;
        // The indentation byte by byte, a loop whose count the branch
        // predictor learns, so that the head's bytes are loaded before the
        // tabs are confirmed (a mask over them made every head wait for it);
        // then the keyword as one load of 16 bytes and its mask. Longer runs
        // take the full step.
        if (data[pos] == '\n') {
            const std::size_t limit = pos + 17;
            ++pos;
            while (data[pos] == '\t' && pos < limit) {
                ++pos;
            }
        } else {
            pos += data[pos] == ' ' ? 1 : 0;
        }
        const char c = data[pos];
        if (c == ')') {
            return TakeClose(pos, offset);
        }
        if (c == '(') {
            const auto length = static_cast<std::size_t>(std::countr_one(KeywordMask16(data + pos + 1)));
            // Sixteen bytes (roundrect_rratio) need no more: no byte that
            // ends a head is a keyword byte.
            if (length != 0 && kEndsHead[static_cast<unsigned char>(data[pos + 1 + length])]) {
                return TakeHead(pos, length, head, offset);
            }
        }
        return kHeadOther;
    }
    // Calls a step that is not inline through copies of head and offset: were
    // their own addresses passed, the caller's head would live in memory,
    // where GCC reads it back as one 16-byte load of its two 8-byte stores,
    // which stalls on every head (docs/performance.md, the parser's own work:
    // 155 ms down to 151 ms). Another compiler gets the same answer through
    // the copies, at the cost of two moves.
    int OutOfLine(int (Lexer::*step)(std::string_view&, std::size_t&), std::string_view& head, std::size_t& offset)
    {
        std::string_view h;
        std::size_t o = 0;
        const int kind = (this->*step)(h, o);
        head = h;
        offset = o;
        return kind;
    }
    int NextHeadWords(std::string_view& head, std::size_t& offset);
    int NextHeadSlow(std::string_view& head, std::size_t& offset);
    template <bool kNearEnd, int kRequired, int kOptional>
    int PlainNumbersFrom(std::int64_t* out);
    bool SkipBlanks();
    void SkipBlanksFast();
    std::size_t AtomEnd(std::size_t pos) const;
    bool ReadString(Token& token);
    bool SkipString();
    bool SkipListExact(std::size_t pos, std::size_t depth, std::size_t afterString);
    bool IsSeparator(char c) const;
    bool StartsLine(std::size_t pos) const;
    bool Fail(std::size_t offset, const char* expected);

    std::string_view m_text;
    // The head steps inline need 40 bytes ahead: positions before this have
    // them (one compare for each head rather than a subtraction and a compare).
    std::size_t m_headRoomEnd = 0;
    std::size_t m_pos = 0;
    bool m_atLineStart = true;                        // only blanks since the last line end: '#' starts a comment
    std::size_t m_stringEnd = std::string_view::npos; // just past the last string token
    bool m_barIsToken = false;
    bool m_noGuesses = false; // the exact reading: no guess is learnt, so none holds
    std::string m_scratch;    // decoded strings with escapes
    std::size_t m_faultOffset = 0;
    std::string m_fault;
};

} // namespace tavrel::kicad
