#pragma once
// The tokens of JSON straight from the text, for the design reader. Strings
// without escapes are served as views into the text; numbers are converted as
// they are read. The common paths are inline here because the parser calls them
// for every token; escapes, UTF-8 and the rare cases live in json_lexer.cpp.

#include "base/text_helpers.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace tavrel::json {

enum class Token : std::uint8_t {
    BeginArray,
    EndArray,
    BeginObject,
    EndObject,
    NameSeparator,
    ValueSeparator,
    True,
    False,
    Null,
    String,
    Unsigned,
    Signed,
    Float,
    End,   // the end of the text
    Error, // see Lexer::Fault
};

/// What was wrong where the lexer or the parser gave up.
enum class LexFault : std::uint8_t {
    None,    // a whole token where the grammar wants another
    Bom,     // a byte order mark begun but not finished
    Literal, // a word that is not true, false or null, or a byte that begins no token
    NumberMinus,
    NumberDot,
    NumberExponent, // no digit after '-', after '.', in the exponent
    Unclosed,       // a string open at the end of the text
    Control,        // a raw control character in a string
    Escape,         // a backslash followed by no escape letter
    Hex,            // \u without four hexadecimal digits
    Surrogate,      // half a UTF-16 surrogate pair
    Utf8,           // invalid UTF-8 in a string
    Overflow,       // a number beyond the range of a double (found by the parser, see Lexer::IsFinite)
};

constexpr bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The first eight bytes of a text (fewer for a shorter text, the others 0),
/// the first byte lowest. Keys are told apart by it before their bytes are compared.
constexpr std::uint64_t HeadOf(std::string_view text)
{
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
        head |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    }
    return head;
}

namespace word {

// Eight bytes at a time, where the machine keeps the first byte of a word lowest.
constexpr bool kAtATime = std::endian::native == std::endian::little;
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

inline std::uint64_t Load(const char* p)
{
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of each byte that does not stand for itself in a string: a
// quote, a backslash, a control character, a byte of 0x80 and above. Exact up
// to the first such byte (borrows only run upwards).
constexpr std::uint64_t SpecialStringBytes(std::uint64_t w)
{
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((w - kOnes * 0x20) & ~w) | w) &
           kHighBits;
}

// How many of the word's bytes, from the first, are ASCII digits.
constexpr int LeadingDigits(std::uint64_t w)
{
    const std::uint64_t low = w & ~kHighBits; // no carries between bytes below
    const std::uint64_t atLeast0 = low + kOnes * (0x80 - '0');
    const std::uint64_t beyond9 = low + kOnes * (0x80 - '9' - 1);
    const std::uint64_t notDigit = ~(atLeast0 & ~beyond9 & ~w) & kHighBits;
    return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The value of the word's first n (1..8) bytes, all digits.
constexpr std::uint64_t DigitsValue(std::uint64_t w, int n)
{
    // Digits to 0..9, the n moved up to the top: the bytes below them read as
    // leading zeros. Then pairs, quadruples, all eight.
    w = (w - kOnes * '0') << (8 * (8 - n));
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFu;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFu;
    return (w * 10000 + (w >> 32)) & 0xFFFFFFFFu;
}

} // namespace word

/// Reads the text token by token. Tokens end where the reader's messages expect
/// them to: "01" is two numbers, a NUL byte outside a string ends the text, a
/// byte order mark is skipped only at the start.
///
/// Position() is the number of bytes taken so far, the end of the text
/// counting as one byte more: a token ends at Position(), and a fault lies in
/// the byte before it.
class Lexer {
public:
    explicit Lexer(std::string_view text) : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()) {}

    /// The next token.
    Token Scan()
    {
        if (m_p == m_begin && !SkipBom()) {
            return Fail(LexFault::Bom);
        }
        while (m_p != m_end && IsJsonBlank(*m_p)) {
            ++m_p;
        }
        if (m_p == m_end) {
            m_pastEnd = true;
            return Token::End;
        }
        const char* start = m_p++;
        switch (*start) {
        case '[': return Token::BeginArray;
        case ']': return Token::EndArray;
        case '{': return Token::BeginObject;
        case '}': return Token::EndObject;
        case ':': return Token::NameSeparator;
        case ',': return Token::ValueSeparator;
        case '"': return ScanString();
        case 't': return ScanLiteral("rue", Token::True);
        case 'f': return ScanLiteral("alse", Token::False);
        case 'n': return ScanLiteral("ull", Token::Null);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': return ScanNumber(start);
        default: return Fail(LexFault::Literal);
        }
    }

    // The parser's short cuts for the tokens it expects most; each gives the
    // token that Scan() would give. Not for the first token (a byte order mark).

    /// The byte after blanks, not taken; -1 at the end.
    int Peek()
    {
        if (m_p != m_end && static_cast<unsigned char>(*m_p) > ' ') {
            return static_cast<unsigned char>(*m_p);
        }
        while (m_p != m_end && IsJsonBlank(*m_p)) {
            ++m_p;
        }
        return m_p == m_end ? -1 : static_cast<unsigned char>(*m_p);
    }
    /// Takes the byte that Peek() gave.
    void Skip() { ++m_p; }
    /// A value: most are numbers and strings.
    Token ScanValue()
    {
        const int c = Peek();
        if (c == '"') {
            ++m_p;
            return ScanString();
        }
        if (IsAsciiDigit(static_cast<char>(c)) || c == '-') {
            return ScanNumber(m_p);
        }
        if (c == '{' || c == '[') {
            ++m_p;
            return c == '{' ? Token::BeginObject : Token::BeginArray;
        }
        return Scan();
    }
    /// An object's key.
    Token ScanKey()
    {
        if (Peek() == '"') {
            ++m_p;
            return ScanString();
        }
        return Scan();
    }
    /// Takes the key `name` (whose HeadOf is head; plain ASCII, at most 16
    /// bytes) where it follows in quotes, as ScanKey() would have, and says
    /// whether it did. The builder knows which key most likely comes next:
    /// this compares it with a word or two instead of scanning a string and
    /// looking it up.
    bool TakeKey(std::string_view name, std::uint64_t head)
    {
        const std::size_t n = name.size();
        if (!word::kAtATime || Peek() != '"' || m_end - m_p < 18) {
            return false;
        }
        const char* p = m_p + 1;
        const std::uint64_t mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
        if ((word::Load(p) & mask) != head || p[n] != '"' ||
            (n > 8 && std::memcmp(p + 8, name.data() + 8, n - 8) != 0)) {
            return false;
        }
        m_text = std::string_view(p, n);
        m_textInInput = true;
        m_p = p + n + 1;
        return true;
    }
    /// One structural character.
    Token ScanPunctuation(char c, Token token)
    {
        if (Peek() == static_cast<unsigned char>(c)) {
            ++m_p;
            return token;
        }
        return Scan();
    }

    std::size_t Position() const { return static_cast<std::size_t>(m_p - m_begin) + (m_pastEnd ? 1 : 0); }
    /// The offset of the next byte to take.
    std::size_t Offset() const { return static_cast<std::size_t>(m_p - m_begin); }
    /// Goes on from the byte at offset (within the text), where a reading in
    /// pieces knows the tokens to begin.
    void MoveTo(std::size_t offset)
    {
        m_p = m_begin + offset;
        m_pastEnd = false;
    }
    LexFault Fault() const { return m_fault; }

    /// String: its content; Float: the number as written. Valid until the next token.
    std::string_view Text() const { return m_text; }
    /// String: HeadOf(Text()).
    std::uint64_t Head() const
    {
        const std::size_t n = m_text.size();
        if (word::kAtATime && m_textInInput && m_end - m_text.data() >= 8) {
            return word::Load(m_text.data()) & (n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1);
        }
        return HeadOf(m_text);
    }
    std::uint64_t UnsignedValue() const { return m_unsigned; }
    std::int64_t SignedValue() const { return m_signed; }

    /// Float: whether the number lies within the range of a double.
    bool IsFinite() const;

private:
    Token Fail(LexFault fault)
    {
        m_fault = fault;
        return Token::Error;
    }

    // A fault found at p, the byte that was about to be taken (or the end).
    Token FailAt(const char* p, LexFault fault)
    {
        Take(p);
        return Fail(fault);
    }

    // Takes the byte at p, or the end.
    void Take(const char* p)
    {
        if (p == m_end) {
            m_p = p;
            m_pastEnd = true;
        } else {
            m_p = p + 1;
        }
    }

    bool SkipBom();
    Token ScanLiteral(std::string_view rest, Token token);

    Token ScanNumber(const char* start)
    {
        const char* p = start;
        const bool negative = *p == '-';
        if (negative) {
            ++p;
            if (p == m_end || !IsAsciiDigit(*p)) {
                return FailAt(p, LexFault::NumberMinus);
            }
        }
        std::uint64_t value = 0;
        bool beyond64 = false;
        if (*p == '0') {
            ++p;
        } else {
            p = ScanDigits(p, value, beyond64);
        }
        if (p != m_end && (*p == '.' || *p == 'e' || *p == 'E')) {
            return ScanFraction(start, p);
        }
        m_p = p;
        constexpr std::uint64_t kMinusInt64Min = std::uint64_t{1} << 63;
        if (!beyond64) {
            if (!negative) {
                m_unsigned = value;
                return Token::Unsigned;
            }
            if (value <= kMinusInt64Min) {
                m_signed = static_cast<std::int64_t>(0 - value); // C++20: modular
                return Token::Signed;
            }
        }
        m_text = std::string_view(start, static_cast<std::size_t>(p - start));
        return Token::Float;
    }

    // The rest of a number from its '.' or exponent at p; start is its first byte.
    Token ScanFraction(const char* start, const char* p);

    // The digits from p on (the first is one): their value, or beyond64 where
    // it does not fit 64 bits. The numbers of a design have at most ten digits
    // and are read a word at a time; longer runs go to std::from_chars.
    const char* ScanDigits(const char* p, std::uint64_t& value, bool& beyond64) const
    {
        const char* const first = p;
        if constexpr (word::kAtATime) {
            for (int words = 0; words < 2 && m_end - p >= 8; ++words) {
                const std::uint64_t w = word::Load(p);
                const int n = word::LeadingDigits(w);
                if (n == 0) {
                    return p;
                }
                value = value * kPowersOf10[static_cast<std::size_t>(n)] + word::DigitsValue(w, n);
                p += n;
                if (n < 8) {
                    return p;
                }
            }
        }
        value = 0;
        const auto [end, ec] = std::from_chars(first, m_end, value);
        beyond64 = ec == std::errc::result_out_of_range;
        return end;
    }

    // After the opening quote. Most strings hold no escape: they are views into
    // the text; the others are decoded into m_buffer.
    Token ScanString()
    {
        const char* const start = m_p;
        const char* p = start;
        while (true) {
            if constexpr (word::kAtATime) {
                if (m_end - p >= 8) {
                    const std::uint64_t special = word::SpecialStringBytes(word::Load(p));
                    if (special == 0) {
                        p += 8;
                        continue;
                    }
                    p += std::countr_zero(special) / 8;
                }
            }
            if (p == m_end) {
                return FailAt(p, LexFault::Unclosed);
            }
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                m_text = std::string_view(start, static_cast<std::size_t>(p - start));
                m_textInInput = true;
                m_p = p + 1;
                return Token::String;
            }
            if (kPlainStringBytes[c]) {
                ++p;
            } else if (c >= 0x80) {
                p = SkipUtf8(p);
                if (p == nullptr) {
                    return Fail(LexFault::Utf8);
                }
            } else if (c == '\\') {
                m_buffer.assign(start, p);
                return ScanEscapedString(p);
            } else {
                return FailAt(p, LexFault::Control);
            }
        }
    }

    Token ScanEscapedString(const char* p);
    const char* Unescape(const char* p);
    int Hex4(const char*& p);
    void AppendUtf8(std::uint32_t code);
    const char* SkipUtf8(const char* p);

    static constexpr std::array<std::uint64_t, 9> kPowersOf10{1,      10,      100,      1000,     10000,
                                                              100000, 1000000, 10000000, 100000000};

    // Bytes that stand for themselves in a string: 0x20..0x7F but the quote and the backslash.
    static constexpr std::array<bool, 256> kPlainStringBytes = [] {
        std::array<bool, 256> plain{};
        for (std::size_t c = 0x20; c < 0x80; ++c) {
            plain[c] = c != '"' && c != '\\';
        }
        return plain;
    }();

    const char* m_begin;
    const char* m_p; // the next byte to take
    const char* m_end;
    bool m_pastEnd = false; // the end was taken
    LexFault m_fault = LexFault::None;
    std::string_view m_text;
    bool m_textInInput = false; // m_text lies in the text, not in m_buffer
    std::uint64_t m_unsigned = 0;
    std::int64_t m_signed = 0;
    std::string m_buffer; // the content of a string with escapes
};

} // namespace tavrel::json
