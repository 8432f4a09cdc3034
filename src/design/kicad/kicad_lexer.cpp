#include "design/kicad/kicad_lexer.h"

#include "design/kicad/kicad_number.h"
#include "design/kicad/kicad_scan.h"

#include <array>
#include <bit>
#include <cstring>

namespace tavrel::kicad {

namespace {

enum CharClass : std::uint8_t {
    kAtomChar = 0,
    kBlank = 1,   // space, tab, CR, NUL
    kNewline = 2, // LF
    kOpen = 3,
    kClose = 4,
    kQuote = 5,
    kBar = 6, // an atom byte unless bars are tokens
};

constexpr std::array<std::uint8_t, 256> MakeClasses()
{
    std::array<std::uint8_t, 256> classes{};
    classes[' '] = kBlank;
    classes['\t'] = kBlank;
    classes['\r'] = kBlank;
    classes[0] = kBlank;
    classes['\n'] = kNewline;
    classes['('] = kOpen;
    classes[')'] = kClose;
    classes['"'] = kQuote;
    classes['|'] = kBar;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

// The bytes that end an atom, without and with bars as tokens: one lookup a
// byte in the atom loop.
constexpr std::array<bool, 256> MakeAtomEnds(bool barIsToken)
{
    std::array<bool, 256> ends{};
    for (int c = 0; c < 256; ++c) {
        const std::uint8_t cls = kClasses[static_cast<std::size_t>(c)];
        ends[static_cast<std::size_t>(c)] =
            cls == kBlank || cls == kNewline || cls == kOpen || cls == kClose || (cls == kBar && barIsToken);
    }
    return ends;
}

constexpr std::array<bool, 256> kAtomEnds = MakeAtomEnds(false);
constexpr std::array<bool, 256> kAtomEndsBar = MakeAtomEnds(true);

std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

TextPosition PositionOf(std::string_view text, std::size_t offset)
{
    if (offset > text.size()) {
        offset = text.size();
    }
    TextPosition position;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            lineStart = i + 1;
        }
    }
    for (std::size_t i = lineStart; i < offset; ++i) {
        // Continuation bytes of a UTF-8 sequence do not start a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

Lexer::Lexer(std::string_view text) : m_text(text), m_headRoomEnd(text.size() >= 40 ? text.size() - 39 : 0)
{
    // A byte-order mark is not part of the first token.
    if (m_text.size() >= 3 && std::memcmp(m_text.data(), "\xEF\xBB\xBF", 3) == 0) {
        m_pos = 3;
    }
}

void Lexer::StartAt(std::size_t offset)
{
    m_pos = offset < m_text.size() ? offset : m_text.size();
    m_atLineStart = m_pos == 0 || m_text[m_pos - 1] == '\n';
}

bool Lexer::AtEnd()
{
    SkipBlanks();
    return m_pos >= m_text.size();
}

// Away from the text's end (kNearEnd false) no byte is checked against it:
// the caller has made sure that every byte these numbers can reach is there
// (docs/performance.md, third pass, the reader on one thread: -2.2% of a
// run's instructions).
// The counts are constants, so that the loop over the numbers unrolls.
template <bool kNearEnd, int kRequired, int kOptional>
int Lexer::PlainNumbersFrom(std::int64_t* out)
{
    static constexpr std::int64_t kScale[10] = {1'000'000'000, 100'000'000, 10'000'000, 1'000'000, 100'000,
                                                10'000,        1'000,       100,        10,        1};
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    std::size_t pos = m_pos;
    for (int count = 0;; ++count) {
        if (count >= kRequired) {
            if ((!kNearEnd || pos < n) && data[pos] == ')') {
                m_pos = pos + 1;
                m_atLineStart = false;
                return count;
            }
            if (count == kRequired + kOptional) {
                return -1;
            }
        }
        if ((kNearEnd && pos + 1 >= n) || data[pos] != ' ') {
            return -1;
        }
        ++pos;
        const bool negative = data[pos] == '-';
        pos += negative ? 1 : 0;
        // Digit by digit: these numbers have one to four digits on either
        // side, and eight-at-a-time conversion measured slower on them.
        const std::size_t intBegin = pos;
        std::int64_t whole = 0;
        while ((!kNearEnd || pos < n) && static_cast<unsigned char>(data[pos] - '0') < 10 && pos - intBegin < 10) {
            whole = whole * 10 + (data[pos] - '0');
            ++pos;
        }
        std::size_t digits = pos - intBegin;
        if (digits > 9) {
            return -1;
        }
        std::int64_t value = whole * kBillion;
        if ((!kNearEnd || pos < n) && data[pos] == '.') {
            ++pos;
            const std::size_t fracBegin = pos;
            std::int64_t fraction = 0;
            while ((!kNearEnd || pos < n) && static_cast<unsigned char>(data[pos] - '0') < 10 && pos - fracBegin < 10) {
                fraction = fraction * 10 + (data[pos] - '0');
                ++pos;
            }
            const std::size_t fracDigits = pos - fracBegin;
            if (fracDigits > 9) {
                return -1;
            }
            value += fraction * kScale[fracDigits];
            digits += fracDigits;
        }
        // The number must end where its atom does, at a space or the ')'.
        if (digits == 0 || (kNearEnd && pos >= n) || (data[pos] != ' ' && data[pos] != ')')) {
            return -1;
        }
        out[count] = negative ? -value : value;
    }
}

// The forms the parser reads: (width w), (start x y), (at x y [angle]).
template int Lexer::PlainNumbersFrom<false, 1, 0>(std::int64_t*);
template int Lexer::PlainNumbersFrom<true, 1, 0>(std::int64_t*);
template int Lexer::PlainNumbersFrom<false, 2, 0>(std::int64_t*);
template int Lexer::PlainNumbersFrom<true, 2, 0>(std::int64_t*);
template int Lexer::PlainNumbersFrom<false, 2, 1>(std::int64_t*);
template int Lexer::PlainNumbersFrom<true, 2, 1>(std::int64_t*);

// The usual head near the text's end, a word at a time.
int Lexer::NextHeadWords(std::string_view& head, std::size_t& offset)
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    std::size_t pos = m_pos;
    if (pos + 1 < n) {
        if (data[pos] == '\n') {
            pos = RunEnd(data, pos + 1, n, '\t', '\t');
        } else if (data[pos] == ' ') {
            ++pos;
        }
        if (pos + 1 < n) {
            const char c = data[pos];
            if (c == ')') {
                return TakeClose(pos, offset);
            }
            if (c == '(') {
                const std::size_t end = KeywordEnd(data, pos + 1, n);
                if (end > pos + 1 && end < n && kEndsHead[static_cast<unsigned char>(data[end])]) {
                    return TakeHead(pos, end - pos - 1, head, offset);
                }
            }
        }
    }
    return NextHeadSlow(head, offset);
}

bool Lexer::Fail(std::size_t offset, const char* expected)
{
    m_faultOffset = offset;
    m_fault = expected;
    return false;
}

// Blanks, line ends and comment lines (a '#' that is the first non-blank
// character of its line runs to the end of the line).
bool Lexer::SkipBlanks()
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    std::size_t pos = m_pos;
    for (;;) {
        while (pos < n) {
            const std::uint8_t cls = ClassOf(data[pos]);
            if (cls == kNewline) {
                m_atLineStart = true;
                pos = RunEnd(data, pos + 1, n, '\t', ' ');
            } else if (cls == kBlank) {
                ++pos;
            } else {
                break;
            }
        }
        if (pos < n && data[pos] == '#' && m_atLineStart) {
            const void* lineEnd = std::memchr(data + pos, '\n', n - pos);
            pos = lineEnd == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lineEnd) - data);
            continue;
        }
        break;
    }
    m_pos = pos;
    return true;
}

// Where the atom that starts before pos ends: at a blank, a line end, a
// parenthesis, or a bar where bars are tokens.
[[gnu::always_inline]] inline std::size_t Lexer::AtomEnd(std::size_t pos) const
{
    return AtomEndFrom(m_text.data(), pos, m_text.size(), m_barIsToken ? kAtomEndsBar.data() : kAtomEnds.data(),
                       m_barIsToken ? '|' : ')');
}

// The blanks before a token, the usual cases inline: none ("(at"), one space
// ("0 0"), or a line end and its indentation; the rest (comments, CR, runs of
// spaces) in SkipBlanks. (docs/performance.md, before and after each
// optimisation: usual blanks inline, with the skips of 775f7dd.)
inline void Lexer::SkipBlanksFast()
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    std::size_t pos = m_pos;
    if (pos >= n) {
        return;
    }
    if (data[pos] == ' ') {
        ++pos;
    } else if (data[pos] == '\n') {
        m_atLineStart = true;
        pos = RunEnd(data, pos + 1, n, '\t', ' ');
    }
    m_pos = pos;
    if (pos < n) {
        const std::uint8_t cls = ClassOf(data[pos]);
        if (cls == kBlank || cls == kNewline || data[pos] == '#') {
            SkipBlanks();
        }
    }
}

bool Lexer::Next(Token& token)
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    SkipBlanksFast();
    token.offset = m_pos;
    if (m_pos >= n) {
        token.kind = TokenKind::End;
        token.text = {};
        return true;
    }
    m_atLineStart = false;
    switch (ClassOf(data[m_pos])) {
    case kOpen:
        token.kind = TokenKind::Open;
        ++m_pos;
        return true;
    case kClose:
        token.kind = TokenKind::Close;
        ++m_pos;
        return true;
    case kQuote: return ReadString(token);
    case kBar:
        if (m_barIsToken) {
            token.kind = TokenKind::Bar;
            token.text = std::string_view(data + m_pos, 1);
            ++m_pos;
            return true;
        }
        break;
    default: break;
    }
    // An atom runs to the next separator; a quote inside it is an ordinary byte.
    const std::size_t end = AtomEnd(m_pos + 1);
    token.kind = TokenKind::Atom;
    token.text = std::string_view(data + m_pos, end - m_pos);
    m_pos = end;
    return true;
}

int Lexer::NextHeadSlow(std::string_view& head, std::size_t& offset)
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    SkipBlanksFast();
    if (m_pos >= n) {
        return kHeadOther;
    }
    const char c = data[m_pos];
    if (c == ')') {
        offset = m_pos;
        ++m_pos;
        m_atLineStart = false;
        return kHeadClose;
    }
    if (c != '(') {
        return kHeadOther;
    }
    // '(' directly followed by an atom: the usual list head.
    const std::size_t start = m_pos + 1;
    if (start >= n || ClassOf(data[start]) != kAtomChar) {
        return kHeadOther;
    }
    const std::size_t end = AtomEnd(start + 1);
    offset = m_pos;
    head = std::string_view(data + start, end - start);
    m_pos = end;
    m_atLineStart = false;
    return kHeadList;
}

bool Lexer::ReadString(Token& token)
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    const std::size_t start = m_pos;
    // Fast path: no escape, the contents are a view of the text.
    std::size_t pos = FindAny(data, start + 1, n, '"', '\\', '\n', '\r');
    if (pos < n && data[pos] == '"') {
        token.kind = TokenKind::String;
        token.text = std::string_view(data + start + 1, pos - start - 1);
        m_pos = pos + 1;
        m_stringEnd = m_pos;
        return true;
    }
    m_scratch.assign(data + start + 1, pos - start - 1);
    while (pos < n) {
        const char c = data[pos];
        if (c == '"') {
            token.kind = TokenKind::String;
            token.text = m_scratch;
            m_pos = pos + 1;
            m_stringEnd = m_pos;
            return true;
        }
        if (c == '\n' || c == '\r') {
            break;
        }
        if (c != '\\') {
            m_scratch.push_back(c);
            ++pos;
            continue;
        }
        ++pos;
        if (pos >= n) {
            break;
        }
        const char e = data[pos];
        switch (e) {
        case '"':
            m_scratch.push_back('"');
            ++pos;
            break;
        case '\\':
            m_scratch.push_back('\\');
            ++pos;
            break;
        case 'a':
            m_scratch.push_back('\a');
            ++pos;
            break;
        case 'b':
            m_scratch.push_back('\b');
            ++pos;
            break;
        case 'f':
            m_scratch.push_back('\f');
            ++pos;
            break;
        case 'n':
            m_scratch.push_back('\n');
            ++pos;
            break;
        case 'r':
            m_scratch.push_back('\r');
            ++pos;
            break;
        case 't':
            m_scratch.push_back('\t');
            ++pos;
            break;
        case 'v':
            m_scratch.push_back('\v');
            ++pos;
            break;
        case 'x': {
            int value = 0;
            int digits = 0;
            ++pos;
            while (digits < 2 && pos < n && HexValue(data[pos]) >= 0) {
                value = value * 16 + HexValue(data[pos]);
                ++pos;
                ++digits;
            }
            if (digits == 0) {
                m_scratch.push_back('\\');
                m_scratch.push_back('x');
            } else {
                m_scratch.push_back(static_cast<char>(value));
            }
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = 0;
                int digits = 0;
                while (digits < 3 && pos < n && data[pos] >= '0' && data[pos] <= '7') {
                    value = value * 8 + (data[pos] - '0');
                    ++pos;
                    ++digits;
                }
                m_scratch.push_back(static_cast<char>(value & 0xFF));
            } else if (e == '\n' || e == '\r') {
                return Fail(start, "a closing '\"' on the line where the string starts");
            } else {
                // Any other escaped character stands for itself, backslash kept.
                m_scratch.push_back('\\');
                m_scratch.push_back(e);
                ++pos;
            }
            break;
        }
    }
    return Fail(start, "a closing '\"' on the line where the string starts");
}

bool Lexer::SkipString()
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    const std::size_t start = m_pos;
    std::size_t pos = start + 1;
    for (;;) {
        pos = FindAny(data, pos, n, '"', '\\', '\n', '\r');
        if (pos >= n || data[pos] == '\n' || data[pos] == '\r') {
            break;
        }
        if (data[pos] == '"') {
            m_pos = pos + 1;
            return true;
        }
        // A backslash escapes the next byte, but never a line end.
        if (pos + 1 < n && (data[pos + 1] == '\n' || data[pos + 1] == '\r')) {
            break;
        }
        pos += 2;
    }
    return Fail(start, "a closing '\"' on the line where the string starts");
}

bool Lexer::SkipRestOfList()
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    // Most skipped lists are a few atoms and strings on one line, each after
    // one space: "(uuid \"...\")", "(type solid)", "(net 3 \"GND\")". Anything
    // else goes the exact way from the end of the last whole word: the words
    // before it hold no parenthesis, and no comment as the head is on their
    // line, so the exact path would reach that place in the same state.
    // (docs/performance.md, third pass, the reader on one thread: the quick
    // pass, -3.4% of a run's instructions.)
    std::size_t pos = m_pos;
    if (pos < n && data[pos] == ')') {
        m_pos = pos + 1; // the rest of "(layer \"F.Cu\")" once its name is read
        m_atLineStart = false;
        return true;
    }
    std::size_t resume = pos;
    // Where a string ended at `resume`: a quote right after a string token
    // starts another string, as the token step reads it.
    std::size_t afterString = pos == m_stringEnd ? pos : std::string_view::npos;
    while (pos + 1 < n && data[pos] == ' ') {
        ++pos;
        const bool string = data[pos] == '"';
        if (string) {
            pos = FindAny(data, pos + 1, n, '"', '\\', '\n', '\r');
            if (pos >= n || data[pos] != '"') {
                break;
            }
            ++pos;
        } else {
            // An atom up to one space or the ')'. A '#' in it starts no
            // comment (the head is on its line); any other blank, a line end,
            // '(' or a quote goes the long way.
            // Away from the end, up to its first possible end from one mask
            // rather than byte by byte; the loop goes on past a control byte
            // the mask stopped at that is an atom byte, and ends where it
            // would have.
            const unsigned stops = n - pos >= 16 ? AtomStopMask16(data + pos) : 0;
            if (stops != 0) {
                pos += static_cast<std::size_t>(std::countr_zero(stops));
            }
            while (pos < n && !kAtomEnds[static_cast<unsigned char>(data[pos])] && data[pos] != '"') {
                ++pos;
            }
            if (pos >= n || (data[pos] != ' ' && data[pos] != ')')) {
                break;
            }
        }
        if (pos < n && data[pos] == ')') {
            m_pos = pos + 1;
            m_atLineStart = false;
            return true;
        }
        resume = pos;
        afterString = string ? pos : std::string_view::npos;
    }
    return SkipListExact(resume, 1, afterString);
}

// Byte class by byte class from pos, `depth` lists open, afterString where a
// string just closed (a quote there starts another).
bool Lexer::SkipListExact(std::size_t pos, std::size_t depth, std::size_t afterString)
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    for (;;) {
        // Parentheses of a whole block of 16 bytes counted from one mask; a
        // quote or a '#' goes to the case by case steps below (Mask16 and
        // PlainStringEnd say what each bought).
        if (pos + 16 <= n) {
            unsigned mask = Mask16(data + pos, '(', ')', '"', '#');
            const std::size_t block = pos;
            bool other = false;
            bool passed = false;
            while (mask != 0) {
                const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(mask));
                const char c = data[at];
                if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    if (--depth == 0) {
                        m_pos = at + 1;
                        m_atLineStart = false;
                        return true;
                    }
                } else {
                    // A string that starts here and ends within a few blocks
                    // with no escape or line end: passed without leaving the
                    // block steps (uuids and layer names, the most of them);
                    // any other quote or a '#' goes the case by case way.
                    const std::size_t end = c == '"' && at != 0 && (at == afterString || IsSeparator(data[at - 1]))
                                                ? PlainStringEnd(data, at + 1, n)
                                                : std::string_view::npos;
                    if (end == std::string_view::npos) {
                        pos = at;
                        other = true;
                        break;
                    }
                    pos = end + 1;
                    afterString = pos;
                    passed = true;
                    break;
                }
                mask &= mask - 1;
            }
            if (passed) {
                continue;
            }
            if (!other) {
                pos = block + 16;
                continue;
            }
        } else {
            pos = FindAny(data, pos, n, '(', ')', '"', '#');
        }
        if (pos >= n) {
            m_pos = n;
            return Fail(n, "')'");
        }
        switch (data[pos]) {
        case '(':
            ++depth;
            ++pos;
            break;
        case ')':
            ++pos;
            if (--depth == 0) {
                m_pos = pos;
                m_atLineStart = false;
                return true;
            }
            break;
        case '"':
            // A quote inside an atom is an ordinary byte; one that follows a
            // separator (or a string just closed) starts a string.
            if (pos == afterString || pos == 0 || IsSeparator(data[pos - 1])) {
                m_pos = pos;
                if (!SkipString()) {
                    return false;
                }
                pos = m_pos;
                afterString = pos;
            } else {
                ++pos;
            }
            break;
        default: // '#': a comment only as the first non-blank byte of its line
            if (StartsLine(pos)) {
                const void* lineEnd = std::memchr(data + pos, '\n', n - pos);
                pos = lineEnd == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lineEnd) - data);
            } else {
                ++pos;
            }
            break;
        }
    }
}

bool Lexer::IsSeparator(char c) const
{
    const std::uint8_t cls = ClassOf(c);
    return cls == kBlank || cls == kNewline || cls == kOpen || cls == kClose || (cls == kBar && m_barIsToken);
}

bool Lexer::StartsLine(std::size_t pos) const
{
    while (pos > 0) {
        const char c = m_text[pos - 1];
        if (c == '\n') {
            return true;
        }
        if (ClassOf(c) != kBlank) {
            return false;
        }
        --pos;
    }
    return true;
}

} // namespace tavrel::kicad
