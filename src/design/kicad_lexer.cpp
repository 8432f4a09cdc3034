/*
 * Splits the text into parentheses, strings, atoms and, when asked, bars, and can pass over the
 * rest of a list without making tokens. Reading and skipping both advance m_pos and share
 * m_atLineStart, which decides whether a '#' opens a comment. The skipping code must agree with
 * the token code on where strings and atoms end, or the two would count different parentheses. A
 * failure records an offset and what was expected; PositionOf turns an offset into a line and
 * column by walking the text from its start.
 */
#include "design/kicad_lexer.h"

#include <array>
#include <cstring>

namespace tavrel::kicad {

namespace {

enum CharClass : std::uint8_t {
    // Must stay 0: the table starts zeroed and only separators are filled in, so every other byte,
    // those of UTF-8 sequences included, belongs to an atom.
    kAtomChar = 0,
    kBlank = 1,    // space, tab, CR, NUL
    kNewline = 2,  // LF
    kOpen = 3,
    kClose = 4,
    kQuote = 5,
    kBar = 6,  // an atom byte unless bars are tokens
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

std::uint8_t ClassOf(char c)
{
    // The cast matters where char is signed: a byte of 0x80 or above would otherwise index before
    // the table.
    return kClasses[static_cast<unsigned char>(c)];
}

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
    // An offset past the end gives the position of the end.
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

Lexer::Lexer(std::string_view text) : m_text(text)
{
    // A byte-order mark is not part of the first token.
    if (m_text.size() >= 3 && std::memcmp(m_text.data(), "\xEF\xBB\xBF", 3) == 0) {
        // Only the reading position moves; m_text keeps the mark, so token and fault offsets still
        // count from the start of the whole text.
        m_pos = 3;
    }
}

bool Lexer::Fail(std::size_t offset, const char* expected)
{
    // Returns false in every case, so that a caller can record the fault and leave in one
    // statement.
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
            if (cls == kBlank) {
                ++pos;
            } else if (cls == kNewline) {
                ++pos;
                // Only LF starts a line here; CR is a plain blank, so CR LF counts once.
                m_atLineStart = true;
            } else {
                break;
            }
        }
        if (pos < n && data[pos] == '#' && m_atLineStart) {
            const void* lineEnd = std::memchr(data + pos, '\n', n - pos);
            // Stops on the line end rather than after it, so that the loop above passes it and
            // sets m_atLineStart again for a comment on the next line. A comment with no line end
            // runs to the end of the text.
            pos = lineEnd == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lineEnd) - data);
            continue;
        }
        break;
    }
    m_pos = pos;
    return true;
}

bool Lexer::Next(Token& token)
{
    SkipBlanks();
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    // Taken after the blanks, so it names the token's first byte, which for a string is the
    // opening quote.
    token.offset = m_pos;
    if (m_pos >= n) {
        token.kind = TokenKind::End;
        token.text = {};
        return true;
    }
    // Cleared after the blanks are passed and before any token is read, so a '#' later on the same
    // line is an ordinary atom byte.
    m_atLineStart = false;
    switch (ClassOf(data[m_pos])) {
    case kOpen:
        // Parentheses set only the kind and offset; token.text keeps whatever it held before.
        token.kind = TokenKind::Open;
        ++m_pos;
        return true;
    case kClose:
        token.kind = TokenKind::Close;
        ++m_pos;
        return true;
    case kQuote:
        return ReadString(token);
    case kBar:
        if (m_barIsToken) {
            token.kind = TokenKind::Bar;
            token.text = std::string_view(data + m_pos, 1);
            ++m_pos;
            return true;
        }
        break;
    default:
        break;
    }
    // An atom runs to the next separator; a quote inside it is an ordinary byte.
    std::size_t end = m_pos + 1;
    // The first byte is already accepted, so an atom is never empty. With bars as tokens a|b gives
    // an atom, a bar and an atom; otherwise it is one atom.
    if (m_barIsToken) {
        while (end < n) {
            const std::uint8_t cls = ClassOf(data[end]);
            if (cls != kAtomChar && cls != kQuote) {
                break;
            }
            ++end;
        }
    } else {
        while (end < n) {
            const std::uint8_t cls = ClassOf(data[end]);
            if (cls != kAtomChar && cls != kQuote && cls != kBar) {
                break;
            }
            ++end;
        }
    }
    token.kind = TokenKind::Atom;
    token.text = std::string_view(data + m_pos, end - m_pos);
    m_pos = end;
    return true;
}

bool Lexer::ReadString(Token& token)
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    const std::size_t start = m_pos;
    std::size_t pos = start + 1;
    // Fast path: no escape, the contents are a view of the text.
    while (pos < n) {
        const char c = data[pos];
        if (c == '"') {
            token.kind = TokenKind::String;
            token.text = std::string_view(data + start + 1, pos - start - 1);
            m_pos = pos + 1;
            return true;
        }
        if (c == '\\' || c == '\n' || c == '\r') {
            break;
        }
        ++pos;
    }
    // From the first escape on the contents differ from the text, so they are built in m_scratch,
    // beginning with the plain run already passed. The next string to reach this line overwrites
    // the buffer, so a token text that views it must be used or copied before then.
    m_scratch.assign(data + start + 1, pos - start - 1);
    while (pos < n) {
        const char c = data[pos];
        if (c == '"') {
            token.kind = TokenKind::String;
            token.text = m_scratch;
            m_pos = pos + 1;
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
        case '"': m_scratch.push_back('"'); ++pos; break;
        case '\\': m_scratch.push_back('\\'); ++pos; break;
        case 'a': m_scratch.push_back('\a'); ++pos; break;
        case 'b': m_scratch.push_back('\b'); ++pos; break;
        case 'f': m_scratch.push_back('\f'); ++pos; break;
        case 'n': m_scratch.push_back('\n'); ++pos; break;
        case 'r': m_scratch.push_back('\r'); ++pos; break;
        case 't': m_scratch.push_back('\t'); ++pos; break;
        case 'v': m_scratch.push_back('\v'); ++pos; break;
        case 'x': {
            int value = 0;
            int digits = 0;
            ++pos;
            // At most two digits are taken: \x41 gives 4 * 16 + 1 = 65, and a third digit would be
            // an ordinary character. With no digit the backslash and the x are both kept.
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
                // One to three octal digits: \101 gives 65. Three digits can reach 511, so the
                // value is cut to its low byte.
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
    // Finds the same closing quote as ReadString without decoding: an escaped character can't end
    // the string, whatever it stands for. m_pos must be on the opening quote, and it stays there
    // on failure.
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    const std::size_t start = m_pos;
    std::size_t pos = start + 1;
    while (pos < n) {
        const char c = data[pos];
        if (c == '"') {
            m_pos = pos + 1;
            return true;
        }
        if (c == '\n' || c == '\r') {
            break;
        }
        if (c == '\\') {
            // A backslash does not carry a string over a line end, just as in ReadString; without
            // this test the step of two would jump over it.
            if (pos + 1 < n && (data[pos + 1] == '\n' || data[pos + 1] == '\r')) {
                break;
            }
            pos += 2;
            continue;
        }
        ++pos;
    }
    return Fail(start, "a closing '\"' on the line where the string starts");
}

bool Lexer::SkipRestOfList()
{
    const char* data = m_text.data();
    const std::size_t n = m_text.size();
    // Starts at 1 for the list whose opening parenthesis the caller has already passed. For the
    // rest b (c ")") d) the depth goes 2, 1, 0; the parenthesis in the string is not counted, and
    // m_pos ends just after the last one.
    std::size_t depth = 1;
    for (;;) {
        SkipBlanks();
        std::size_t pos = m_pos;
        bool inAtom = false;  // a quote inside an atom is an ordinary byte
        // Between blanks: run over atom bytes in one tight loop.
        while (pos < n) {
            const std::uint8_t cls = ClassOf(data[pos]);
            if (cls == kBar && m_barIsToken) {
                // A bar token ends the atom, so in a|"x" the quote opens a string, as it would
                // through Next.
                inAtom = false;
                ++pos;
                continue;
            }
            if (cls == kAtomChar || cls == kBar || (cls == kQuote && inAtom)) {
                inAtom = true;
                ++pos;
                continue;
            }
            inAtom = false;
            if (cls == kOpen) {
                ++depth;
                ++pos;
                continue;
            }
            if (cls == kClose) {
                ++pos;
                if (--depth == 0) {
                    m_pos = pos;
                    m_atLineStart = false;
                    return true;
                }
                continue;
            }
            break;
        }
        m_pos = pos;
        if (pos >= n) {
            // The fault lies at the end of the text, where the parenthesis is missed, not at the
            // list's start.
            return Fail(n, "')'");
        }
        m_atLineStart = false;
        // Only a quote outside an atom gets here, so it opens a string, which is passed whole to
        // keep its parentheses out of the depth.
        if (data[pos] == '"') {
            if (!SkipString()) {
                return false;
            }
        }
        // Otherwise a blank or line end: the next round skips it.
    }
}

} // namespace tavrel::kicad
