/*
 * Holds the rarer paths of a JSON tokenizer: byte order marks, keywords, fractions and exponents,
 * escaped strings, UTF-8 checks and the test for numbers too large for a double. The inline
 * scanning code starts a token and hands over here when it meets one of these. Success leaves m_p
 * just after the token, with its content in m_text where it has any. Failure first moves m_p past
 * the offending byte, or marks the end as taken, so that Position() points at the fault. Helpers
 * that return nullptr or -1 have already done this, so their callers only pass the failure on.
 */
#include "design/json/json_lexer.h"

#include <algorithm>

namespace tavrel::json {
namespace {

// Whether a number in JSON's grammar that std::from_chars found out of range is
// too large (rather than too small, which reads as zero and is no fault): its
// first significant digit stands for 10^0 or more.
bool AtLeastOne(std::string_view number)
{
    std::size_t i = number[0] == '-' ? 1 : 0;
    bool found = false;
    std::int64_t place = -1;
    for (; i < number.size() && IsAsciiDigit(number[i]); ++i) {
        ++place;
        if (!found && number[i] != '0') {
            found = true;
            // Counting restarts here, so place ends as the number of integer digits after the
            // first significant one: 123 gives 2.
            place = 0;
        }
    }
    std::int64_t lead = found ? place : 0; // the power of ten of the first significant digit
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && IsAsciiDigit(number[i]); ++i) {
            if (!found) {
                // Each zero after the point lowers the power by one more: 0.001 ends with lead -3.
                --lead;
                found = number[i] != '0';
            }
        }
    }
    // The exponent, held within a range far beyond any double's.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    bool negative = false;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative = number[i] == '-';
            ++i;
        }
        for (; i < number.size() && IsAsciiDigit(number[i]); ++i) {
            // Capping at every digit keeps a very long exponent from overflowing the signed
            // integer.
            exponent = std::min(kCap, exponent * 10 + (number[i] - '0'));
        }
    }
    // 0.001e400 gives -3 + 400 = 397, too large; 0.001e-400 gives -403, too small.
    return lead + (negative ? -exponent : exponent) >= 0;
}

} // namespace

// Works on m_text, so it must be called before the next token replaces the Float's text.
// std::from_chars reports the same error for 1e400 and 1e-400; AtLeastOne tells them apart, and
// only the first is refused.
bool Lexer::IsFinite() const
{
    double value = 0;
    const auto result = std::from_chars(m_text.data(), m_text.data() + m_text.size(), value);
    return result.ec != std::errc::result_out_of_range || !AtLeastOne(m_text);
}

bool Lexer::SkipBom()
{
    constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    if (m_p == m_end || static_cast<unsigned char>(*m_p) != kBom[0]) {
        return true;
    }
    for (int i = 1; i < 3; ++i) {
        if (m_p + i == m_end || static_cast<unsigned char>(m_p[i]) != kBom[i]) {
            // Takes the byte that broke the mark: for EF BB 41, Position() becomes 3.
            Take(m_p + i);
            return false;
        }
    }
    m_p += 3;
    return true;
}

// Scan() has taken the first letter already. m_p advances with each match, so a fault falls on the
// first wrong byte. The byte after the word is not looked at: "truex" gives True, and the x is
// left for the next token.
Token Lexer::ScanLiteral(std::string_view rest, Token token)
{
    for (const char c : rest) {
        if (m_p == m_end || *m_p != c) {
            return FailAt(m_p, LexFault::Literal);
        }
        ++m_p;
    }
    return token;
}

Token Lexer::ScanFraction(const char* start, const char* p)
{
    // p can be read without an end check because ScanNumber comes here only after seeing '.', 'e'
    // or 'E' there.
    if (*p == '.') {
        ++p;
        if (p == m_end || !IsAsciiDigit(*p)) {
            return FailAt(p, LexFault::NumberDot);
        }
        while (p != m_end && IsAsciiDigit(*p)) {
            ++p;
        }
    }
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != m_end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p == m_end || !IsAsciiDigit(*p)) {
            return FailAt(p, LexFault::NumberExponent);
        }
        while (p != m_end && IsAsciiDigit(*p)) {
            ++p;
        }
    }
    m_p = p;
    m_text = std::string_view(start, static_cast<std::size_t>(p - start));
    return Token::Float;
}

// The rest of a string from its first backslash at p.
Token Lexer::ScanEscapedString(const char* p)
{
    while (true) {
        if (p == m_end) {
            return FailAt(p, LexFault::Unclosed);
        }
        const auto c = static_cast<unsigned char>(*p);
        if (kPlainStringBytes[c]) {
            m_buffer += static_cast<char>(c);
            ++p;
        } else if (c == '"') {
            m_text = m_buffer;
            // Tells Head() not to load a whole word from m_text, whose bytes now lie in m_buffer
            // and not before m_end.
            m_textInInput = false;
            m_p = p + 1;
            return Token::String;
        } else if (c >= 0x80) {
            const char* next = SkipUtf8(p);
            if (next == nullptr) {
                // Fail, not FailAt: SkipUtf8 has already taken the bad byte.
                return Fail(LexFault::Utf8);
            }
            m_buffer.append(p, next);
            p = next;
        } else if (c == '\\') {
            p = Unescape(p + 1);
            if (p == nullptr) {
                return Token::Error;
            }
        } else {
            return FailAt(p, LexFault::Control);
        }
    }
}

// The escape after a backslash at p: appends what it stands for and gives the
// byte after it, or nullptr with the fault noted.
const char* Lexer::Unescape(const char* p)
{
    if (p == m_end) {
        FailAt(p, LexFault::Escape);
        return nullptr;
    }
    const char c = *p++;
    switch (c) {
    case '"':
    case '\\':
    case '/': m_buffer += c; return p;
    case 'b': m_buffer += '\b'; return p;
    case 'f': m_buffer += '\f'; return p;
    case 'n': m_buffer += '\n'; return p;
    case 'r': m_buffer += '\r'; return p;
    case 't': m_buffer += '\t'; return p;
    case 'u': break;
    default: FailAt(p - 1, LexFault::Escape); return nullptr;
    }
    int code = Hex4(p);
    if (code < 0) {
        return nullptr;
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
        for (const char expected : {'\\', 'u'}) {
            if (p == m_end || *p != expected) {
                FailAt(p, LexFault::Surrogate);
                return nullptr;
            }
            ++p;
        }
        const int low = Hex4(p);
        if (low < 0) {
            return nullptr;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            // The four digits were well formed, so the fault is placed on the last of them rather
            // than on the byte after.
            m_p = p;
            Fail(LexFault::Surrogate);
            return nullptr;
        }
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        m_p = p;
        Fail(LexFault::Surrogate);
        return nullptr;
    }
    AppendUtf8(static_cast<std::uint32_t>(code));
    return p;
}

// Four hexadecimal digits at p, advancing p; -1 with the fault noted.
int Lexer::Hex4(const char*& p)
{
    int code = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        // The end reads as NUL, which is no hexadecimal digit, so both fail below; FailAt still
        // tells them apart by p.
        const char c = p == m_end ? '\0' : *p;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) {
            FailAt(p, LexFault::Hex);
            return -1;
        }
        code = code * 16 + digit;
    }
    return code;
}

// Unescape passes no surrogates and nothing above 0x10FFFF, so four bytes suffice. For example,
// 0x20AC becomes E2 82 AC.
void Lexer::AppendUtf8(std::uint32_t code)
{
    const auto byte = [](std::uint32_t bits) { return static_cast<char>(bits); };
    if (code < 0x80) {
        m_buffer += byte(code);
    } else if (code < 0x800) {
        m_buffer += byte(0xC0 | (code >> 6));
        m_buffer += byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        m_buffer += byte(0xE0 | (code >> 12));
        m_buffer += byte(0x80 | ((code >> 6) & 0x3F));
        m_buffer += byte(0x80 | (code & 0x3F));
    } else {
        m_buffer += byte(0xF0 | (code >> 18));
        m_buffer += byte(0x80 | ((code >> 12) & 0x3F));
        m_buffer += byte(0x80 | ((code >> 6) & 0x3F));
        m_buffer += byte(0x80 | (code & 0x3F));
    }
}

// The end of the UTF-8 sequence whose first byte (0x80 or above) is at p;
// nullptr with the place of the fault noted where it is not valid (no overlong
// forms, no surrogates, nothing beyond U+10FFFF).
const char* Lexer::SkipUtf8(const char* p)
{
    const auto lead = static_cast<unsigned char>(*p);
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // encode a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        // F0 needs 90 or more to reach 0x10000; F4 allows at most 8F to stay within 0x10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        Take(p);
        return nullptr;
    }
    for (++p; more > 0; --more, ++p) {
        if (p == m_end || static_cast<unsigned char>(*p) < low || static_cast<unsigned char>(*p) > high) {
            Take(p);
            return nullptr;
        }
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return p;
}

} // namespace tavrel::json
