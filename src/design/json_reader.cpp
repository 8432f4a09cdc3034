#include "design/json_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

constexpr std::string_view kFormatName = "tavrel-design";
constexpr std::int64_t kFormatVersion = 1;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }
bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A text for a message: in double quotes with JSON escapes, long texts cut.
std::string Quoted(std::string_view text)
{
    constexpr std::size_t kMaxShown = 40;
    bool cut = false;
    if (text.size() > kMaxShown) {
        std::size_t n = kMaxShown;
        while (n > 0 && IsContinuationByte(static_cast<unsigned char>(text[n]))) {
            --n;
        }
        text = text.substr(0, n);
        cut = true;
    }
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    if (cut) {
        out += "...";
    }
    return out;
}

// ---- the design's keys, in the order of each object's table

enum class Node : std::uint8_t {
    Top, Layer, FreeItem, CompItem, PadStyle, Shape, Component, Pad,                    // objects
    LayerList, FreeItemList, CompItemList, PadStyleList, ShapeList, ComponentList, PadList,  // arrays of objects
    Point,                                                                                // [x, y]
};

enum class Field : std::uint8_t { Int, Text, Point, List, Format, Version };

// The first eight bytes of a text (fewer for a shorter text, the others 0),
// the first byte lowest.
constexpr std::uint64_t HeadOf(std::string_view text)
{
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
        head |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    }
    return head;
}

struct KeyDef {
    constexpr KeyDef(std::string_view n, Field f, bool r) : name(n), field(f), required(r), head(HeadOf(n)) {}
    std::string_view name;
    Field field;
    bool required;
    std::uint64_t head;  // HeadOf(name)
};

namespace top { enum : int { Format, Version, Origin, Layers, Items, PadStyles, Components }; }
constexpr std::array kTopKeys{
    KeyDef{"format", Field::Format, true},  KeyDef{"version", Field::Version, true},
    KeyDef{"origin", Field::Point, false},  KeyDef{"layers", Field::List, false},
    KeyDef{"items", Field::List, false},    KeyDef{"padStyles", Field::List, false},
    KeyDef{"components", Field::List, false},
};
namespace layer { enum : int { Id, Name }; }
constexpr std::array kLayerKeys{KeyDef{"id", Field::Int, true}, KeyDef{"name", Field::Text, true}};
namespace item { enum : int { Kind, Layer, Width, SubKind, X1, Y1, X2, Y2 }; }
constexpr std::array kItemKeys{
    KeyDef{"kind", Field::Int, true}, KeyDef{"layer", Field::Int, false}, KeyDef{"width", Field::Int, false},
    KeyDef{"subKind", Field::Int, false}, KeyDef{"x1", Field::Int, false}, KeyDef{"y1", Field::Int, false},
    KeyDef{"x2", Field::Int, false}, KeyDef{"y2", Field::Int, false},
};
namespace style { enum : int { Id, Name, Shapes }; }
constexpr std::array kPadStyleKeys{
    KeyDef{"id", Field::Int, true}, KeyDef{"name", Field::Text, true}, KeyDef{"shapes", Field::List, false}};
namespace shape { enum : int { Layer, ShapeKind, HoleSize, Width, Height }; }
constexpr std::array kShapeKeys{
    KeyDef{"layer", Field::Int, true}, KeyDef{"shapeKind", Field::Int, true}, KeyDef{"holeSize", Field::Int, false},
    KeyDef{"width", Field::Int, false}, KeyDef{"height", Field::Int, false},
};
namespace comp { enum : int { RefDes, Type, Pattern, Location, Rotation, Flipped, Items, Pads }; }
constexpr std::array kComponentKeys{
    KeyDef{"refDes", Field::Text, true},    KeyDef{"type", Field::Text, false},
    KeyDef{"pattern", Field::Text, false},  KeyDef{"location", Field::Point, true},
    KeyDef{"rotation", Field::Int, false},  KeyDef{"flipped", Field::Int, false},
    KeyDef{"items", Field::List, false},    KeyDef{"pads", Field::List, false},
};
namespace pad { enum : int { PadStyle, Location, Rotation, PinNumber }; }
constexpr std::array kPadKeys{
    KeyDef{"padStyle", Field::Int, true}, KeyDef{"location", Field::Point, true},
    KeyDef{"rotation", Field::Int, false}, KeyDef{"pinNumber", Field::Int, false},
};

struct KeyTable {
    const KeyDef* keys = nullptr;
    int size = 0;
    std::uint32_t required = 0;  // one bit per required key
    const KeyDef& operator[](int i) const { return keys[i]; }
};

template <std::size_t N>
constexpr KeyTable TableOf(const std::array<KeyDef, N>& keys)
{
    std::uint32_t required = 0;
    for (std::size_t i = 0; i < N; ++i) {
        required |= keys[i].required ? 1u << i : 0u;
    }
    return KeyTable{keys.data(), static_cast<int>(N), required};
}

// By Node; arrays have no keys.
constexpr std::array<KeyTable, 16> kKeyTables{
    TableOf(kTopKeys),      TableOf(kLayerKeys), TableOf(kItemKeys),      TableOf(kItemKeys),
    TableOf(kPadStyleKeys), TableOf(kShapeKeys), TableOf(kComponentKeys), TableOf(kPadKeys),
};

KeyTable KeysOf(Node node) { return kKeyTables[static_cast<std::size_t>(node)]; }

// The index of name (whose HeadOf is head) in the table, or -1. The search
// begins at `first`, the key after the previous one: writers tend to keep the
// table's order.
int FindKey(KeyTable keys, std::string_view name, std::uint64_t head, int first)
{
    int i = first < keys.size ? first : 0;
    for (int n = 0; n < keys.size; ++n) {
        const KeyDef& key = keys[i];
        if (key.head == head && key.name.size() == name.size()) {
            std::size_t k = 8;
            while (k < name.size() && key.name[k] == name[k]) {
                ++k;
            }
            if (k >= name.size()) {
                return i;
            }
        }
        i = i + 1 < keys.size ? i + 1 : 0;
    }
    return -1;
}

bool IsList(Node node) { return node >= Node::LayerList; }

// What a value was, for "expected X, found Y".
struct Scalar {
    enum class Kind { Null, Bool, Signed, Unsigned, Float, String } kind;
    bool boolean = false;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    std::string_view text{};      // the string, or the number as written where it is no integer of 64 bits

    std::string Describe() const
    {
        switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return boolean ? "true" : "false";
        case Kind::Signed: return std::to_string(signedValue);
        case Kind::Unsigned: return std::to_string(unsignedValue);
        case Kind::Float: return std::string(text);
        case Kind::String: return Quoted(text);
        }
        return {};
    }
};

// Gives the value as int32, or a fault that says why not.
bool ToInt32(const Scalar& value, std::int32_t& out, std::string& fault)
{
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    switch (value.kind) {
    case Scalar::Kind::Signed:
        if (value.signedValue < kMin || value.signedValue > kMax) {
            break;
        }
        out = static_cast<std::int32_t>(value.signedValue);
        return true;
    case Scalar::Kind::Unsigned:
        if (value.unsignedValue > static_cast<std::uint64_t>(kMax)) {
            break;
        }
        out = static_cast<std::int32_t>(value.unsignedValue);
        return true;
    case Scalar::Kind::Float: {
        // Integers beyond 64 bits come as floating point.
        const std::string_view raw = value.text;
        const std::size_t digits = !raw.empty() && raw[0] == '-' ? 1 : 0;
        if (raw.size() == digits || raw.find_first_not_of("0123456789", digits) != std::string_view::npos) {
            fault = "expected an integer, found " + std::string(raw);
            return false;
        }
        break;
    }
    default:
        fault = "expected an integer, found " + value.Describe();
        return false;
    }
    fault = value.Describe() + " does not fit a 32-bit integer";
    return false;
}

// ---- the lexer: the tokens of JSON straight from the text

enum class Token : std::uint8_t {
    BeginArray, EndArray, BeginObject, EndObject, NameSeparator, ValueSeparator,
    True, False, Null, String, Unsigned, Signed, Float,
    End,    // the end of the text, or a NUL byte outside a string
    Error,  // see Lexer::Fault
};

// What was wrong where the lexer or the parser gave up.
enum class LexFault : std::uint8_t {
    None,      // a whole token where the grammar wants another
    Bom,       // a byte order mark begun but not finished
    Literal,   // a word that is not true, false or null, or a byte that begins no token
    NumberMinus, NumberDot, NumberExponent,  // no digit after '-', after '.', in the exponent
    Unclosed,  // a string open at the end of the text
    Control,   // a raw control character in a string
    Escape,    // a backslash followed by no escape letter
    Hex,       // \u without four hexadecimal digits
    Surrogate, // half a UTF-16 surrogate pair
    Utf8,      // invalid UTF-8 in a string
    Overflow,  // a number beyond the range of a double
};

// ---- eight bytes at a time, where the machine keeps the first byte of a word lowest

constexpr bool kWordAtATime = std::endian::native == std::endian::little;
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

std::uint64_t LoadWord(const char* p)
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of each byte that does not stand for itself in a string: a
// quote, a backslash, a control character, a byte of 0x80 and above. Exact up
// to the first such byte (borrows only run upwards).
std::uint64_t SpecialStringBytes(std::uint64_t word)
{
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((word - kOnes * 0x20) & ~word) | word) &
           kHighBits;
}

// How many of the word's bytes, from the first, are ASCII digits.
int LeadingDigits(std::uint64_t word)
{
    const std::uint64_t low = word & ~kHighBits;  // no carries between bytes below
    const std::uint64_t atLeast0 = low + kOnes * (0x80 - '0');
    const std::uint64_t beyond9 = low + kOnes * (0x80 - '9' - 1);
    const std::uint64_t notDigit = ~(atLeast0 & ~beyond9 & ~word) & kHighBits;
    return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The value of the word's first n (1..8) bytes, all digits.
std::uint64_t DigitsValue(std::uint64_t word, int n)
{
    // Digits to 0..9, the n moved up to the top: the bytes below them read as
    // leading zeros. Then pairs, quadruples, all eight.
    word = (word - kOnes * '0') << (8 * (8 - n));
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFu;
}

constexpr std::array<std::uint64_t, 9> kPowersOf10{1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Bytes that stand for themselves in a string: 0x20..0x7F but the quote and the backslash.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[c] = c != '"' && c != '\\';
    }
    return plain;
}();

// Numbers that are no 64-bit integer are converted as in the C locale, whatever
// the program's locale.
#ifdef _WIN32
_locale_t CLocale()
{
    static const _locale_t c = _create_locale(LC_NUMERIC, "C");
    return c;
}
double StrtodC(const char* text) { return _strtod_l(text, nullptr, CLocale()); }
#else
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
double StrtodC(const char* text) { return strtod_l(text, nullptr, CLocale()); }
#endif

// Reads the text token by token. Strings without escapes are served as views
// into the text; numbers are converted as they are read. Tokens end where the
// messages expect them to: "01" is two numbers, a NUL byte outside a string
// ends the text, a byte order mark is skipped only at the start.
//
// Position() is the number of bytes taken so far, the end of the text
// counting as one byte more: a token ends at Position(), and a fault lies in
// the byte before it.
class Lexer {
public:
    explicit Lexer(std::string_view text)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size())
    {
    }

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
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': return ScanNumber(start);
        case '\0': return Token::End;
        default: return Fail(LexFault::Literal);
        }
    }

    // The parser's short cuts for the tokens it expects most; each gives the
    // token that Scan() would give. Not for the first token (a byte order mark).
    //
    // The byte after blanks, not taken; -1 at the end.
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
    // Takes the byte that Peek() gave.
    void Skip() { ++m_p; }
    // A value: most are numbers and strings.
    Token ScanValue()
    {
        const int c = Peek();
        if (c == '"') {
            ++m_p;
            return ScanString();
        }
        if (IsDigit(static_cast<char>(c)) || c == '-') {
            return ScanNumber(m_p);
        }
        if (c == '{' || c == '[') {
            ++m_p;
            return c == '{' ? Token::BeginObject : Token::BeginArray;
        }
        return Scan();
    }
    // An object's key.
    Token ScanKey()
    {
        if (Peek() == '"') {
            ++m_p;
            return ScanString();
        }
        return Scan();
    }
    // One structural character.
    Token ScanPunctuation(char c, Token token)
    {
        if (Peek() == static_cast<unsigned char>(c)) {
            ++m_p;
            return token;
        }
        return Scan();
    }

    std::size_t Position() const { return static_cast<std::size_t>(m_p - m_begin) + (m_pastEnd ? 1 : 0); }
    LexFault Fault() const { return m_fault; }

    // String: its content; Float: the number as written.
    std::string_view Text() const { return m_text; }
    // String: HeadOf(Text()).
    std::uint64_t Head() const
    {
        const std::size_t n = m_text.size();
        if (kWordAtATime && m_textInInput && m_end - m_text.data() >= 8) {
            return LoadWord(m_text.data()) & (n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1);
        }
        return HeadOf(m_text);
    }
    std::uint64_t UnsignedValue() const { return m_unsigned; }
    std::int64_t SignedValue() const { return m_signed; }

    // Float: whether the number lies within the range of a double.
    bool IsFinite() const
    {
        const std::string number(m_text);
        return std::isfinite(StrtodC(number.c_str()));
    }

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

    bool SkipBom()
    {
        constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
        if (m_p == m_end || static_cast<unsigned char>(*m_p) != kBom[0]) {
            return true;
        }
        for (int i = 1; i < 3; ++i) {
            if (m_p + i == m_end || static_cast<unsigned char>(m_p[i]) != kBom[i]) {
                Take(m_p + i);
                return false;
            }
        }
        m_p += 3;
        return true;
    }

    Token ScanLiteral(std::string_view rest, Token token)
    {
        for (const char c : rest) {
            if (m_p == m_end || *m_p != c) {
                return FailAt(m_p, LexFault::Literal);
            }
            ++m_p;
        }
        return token;
    }

    Token ScanNumber(const char* start)
    {
        const char* p = start;
        const bool negative = *p == '-';
        if (negative) {
            ++p;
            if (p == m_end || !IsDigit(*p)) {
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
        bool integer = true;
        if (p != m_end && *p == '.') {
            ++p;
            if (p == m_end || !IsDigit(*p)) {
                return FailAt(p, LexFault::NumberDot);
            }
            while (p != m_end && IsDigit(*p)) {
                ++p;
            }
            integer = false;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != m_end && (*p == '+' || *p == '-')) {
                ++p;
            }
            if (p == m_end || !IsDigit(*p)) {
                return FailAt(p, LexFault::NumberExponent);
            }
            while (p != m_end && IsDigit(*p)) {
                ++p;
            }
            integer = false;
        }
        m_p = p;
        constexpr std::uint64_t kMinusInt64Min = std::uint64_t{1} << 63;
        if (integer && !beyond64) {
            if (!negative) {
                m_unsigned = value;
                return Token::Unsigned;
            }
            if (value <= kMinusInt64Min) {
                m_signed = static_cast<std::int64_t>(0 - value);  // C++20: modular
                return Token::Signed;
            }
        }
        m_text = std::string_view(start, static_cast<std::size_t>(p - start));
        return Token::Float;
    }

    // The digits from p on: their value, or beyond64 where it does not fit 64 bits.
    const char* ScanDigits(const char* p, std::uint64_t& value, bool& beyond64) const
    {
        // Nineteen digits always fit 64 bits; beyond them each step is checked.
        int digits = 0;
        if constexpr (kWordAtATime) {
            while (m_end - p >= 8) {
                const std::uint64_t word = LoadWord(p);
                const int n = LeadingDigits(word);
                if (n == 0 || digits + n > 19) {
                    break;
                }
                value = value * kPowersOf10[static_cast<std::size_t>(n)] + DigitsValue(word, n);
                digits += n;
                p += n;
                if (n < 8) {
                    return p;
                }
            }
        }
        for (; p != m_end && IsDigit(*p); ++p, ++digits) {
            const auto digit = static_cast<unsigned>(*p - '0');
            if (digits < 19) {
                value = value * 10 + digit;
            } else if (!beyond64) {
                beyond64 = __builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digit, &value);
            }
        }
        return p;
    }

    // After the opening quote. Most strings hold no escape: they are views into
    // the text; the others are decoded into m_buffer.
    Token ScanString()
    {
        const char* const start = m_p;
        const char* p = start;
        while (true) {
            if constexpr (kWordAtATime) {
                if (m_end - p >= 8) {
                    const std::uint64_t special = SpecialStringBytes(LoadWord(p));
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

    // The rest of a string from its first backslash at p.
    Token ScanEscapedString(const char* p)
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
                m_textInInput = false;
                m_p = p + 1;
                return Token::String;
            } else if (c >= 0x80) {
                const char* next = SkipUtf8(p);
                if (next == nullptr) {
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

    // The escape after a backslash at p: appends what it stands for and gives
    // the byte after it, or nullptr with the fault noted.
    const char* Unescape(const char* p)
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
                m_p = p;
                Fail(LexFault::Surrogate);
                return nullptr;
            }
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
    int Hex4(const char*& p)
    {
        int code = 0;
        for (int i = 0; i < 4; ++i, ++p) {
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

    void AppendUtf8(std::uint32_t code)
    {
        if (code < 0x80) {
            m_buffer += static_cast<char>(code);
        } else if (code < 0x800) {
            m_buffer += static_cast<char>(0xC0 | (code >> 6));
            m_buffer += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            m_buffer += static_cast<char>(0xE0 | (code >> 12));
            m_buffer += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            m_buffer += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            m_buffer += static_cast<char>(0xF0 | (code >> 18));
            m_buffer += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            m_buffer += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            m_buffer += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The end of the UTF-8 sequence whose first byte (0x80 or above) is at p;
    // nullptr with the place of the fault noted where it is not valid (no
    // overlong forms, no surrogates, nothing beyond U+10FFFF).
    const char* SkipUtf8(const char* p)
    {
        const auto lead = static_cast<unsigned char>(*p);
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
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
            low = 0x80;
            high = 0xBF;
        }
        return p;
    }

    const char* m_begin;
    const char* m_p;  // the next byte to take
    const char* m_end;
    bool m_pastEnd = false;  // the end was taken
    LexFault m_fault = LexFault::None;
    std::string_view m_text;
    bool m_textInInput = false;  // m_text lies in the text, not in m_buffer
    std::uint64_t m_unsigned = 0;
    std::int64_t m_signed = 0;
    std::string m_buffer;  // the content of a string with escapes
};

// The ids of layers or pad styles defined so far. The last id found is kept
// aside: the next reference most likely names it again.
class IdSet {
public:
    bool Insert(std::int32_t id) { return m_ids.insert(id).second; }
    bool Contains(std::int32_t id)
    {
        if (m_haveLast && id == m_last) {
            return true;
        }
        if (m_ids.count(id) == 0) {
            return false;
        }
        m_last = id;
        m_haveLast = true;
        return true;
    }

private:
    std::unordered_set<std::int32_t> m_ids;
    std::int32_t m_last = 0;
    bool m_haveLast = false;
};

// A reference to a layer or pad style, checked once the definitions are known.
struct PendingRef {
    std::int32_t id;
    std::uint32_t component;  // kNoComponent for a free item
    std::uint32_t index;      // of the item or pad
};
constexpr std::uint32_t kNoComponent = std::numeric_limits<std::uint32_t>::max();

// One open object or array of the design, with what it holds so far.
struct Frame {
    Node node;
    bool keyPending = false;  // a key was read and its value not yet begun
    std::int8_t key = -1;     // objects: the current key
    Field field = Field::List;  // objects: the current key's field, once accepted
    std::uint32_t seen = 0;   // objects: the keys met so far, one bit each
    std::uint64_t count = 0;  // arrays: the elements begun so far
    DbPoint* point = nullptr; // Point: where x and y go
};

// The parser's handler: builds the design while the parser reads. After the first
// fault it only follows the nesting (for syntax messages) and the top-level
// "format" and "version", which say more about a foreign file than any later fault.
class DesignBuilder {
public:
    DesignBuilder(std::string_view text, std::string_view fileName) : m_text(text), m_fileName(fileName) {}

    // The parser's events. Only ParseError ends the parse.
    void Null() { OnScalar(Scalar{Scalar::Kind::Null}); }
    void Boolean(bool value)
    {
        Scalar s{Scalar::Kind::Bool};
        s.boolean = value;
        OnScalar(s);
    }
    void Signed(std::int64_t value)
    {
        if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max() &&
            StoreInt(static_cast<std::int32_t>(value))) {
            return;
        }
        Scalar s{Scalar::Kind::Signed};
        s.signedValue = value;
        OnScalar(s);
    }
    void Unsigned(std::uint64_t value)
    {
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) &&
            StoreInt(static_cast<std::int32_t>(value))) {
            return;
        }
        Scalar s{Scalar::Kind::Unsigned};
        s.unsignedValue = value;
        OnScalar(s);
    }
    void Float(std::string_view raw)
    {
        Scalar s{Scalar::Kind::Float};
        s.text = raw;
        OnScalar(s);
    }
    void String(std::string_view value)
    {
        Scalar s{Scalar::Kind::String};
        s.text = value;
        OnScalar(s);
    }
    void StartObject() { OnStart(false); }
    void EndObject() { OnEndObject(); }
    void StartArray() { OnStart(true); }
    void EndArray() { OnEndArray(); }
    void Key(std::string_view name, std::uint64_t head) { OnKey(name, head); }
    bool ParseError(std::size_t position, LexFault what)
    {
        const auto [offset, fault] = SyntaxFault(position, what);
        const auto [line, column] = LineAndColumn(offset);
        m_syntaxError = std::string(m_fileName) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + fault;
        return false;
    }

    bool Finish(bool parsed, Design& design, std::string& error)
    {
        const std::string* fault = !parsed                 ? &m_syntaxError
                                   : !m_formatError.empty()  ? &m_formatError
                                   : !m_versionError.empty() ? &m_versionError
                                   : !m_error.empty()        ? &m_error
                                                             : nullptr;
        if (fault != nullptr) {
            error = *fault;
            return false;
        }
        design = std::move(m_design);
        return true;
    }

private:
    enum class PathEnd { Value, Container };

    // ---- faults

    std::string Place(PathEnd end, std::string_view suffix = {}) const
    {
        std::string path;
        const std::size_t n = m_stack.size() - (end == PathEnd::Container ? 1 : 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Frame& f = m_stack[i];
            if (IsList(f.node) || f.node == Node::Point) {
                path += '[';
                path += std::to_string(f.count == 0 ? 0 : f.count - 1);
                path += ']';
            } else if (f.key >= 0) {
                if (!path.empty()) {
                    path += '.';
                }
                path += KeysOf(f.node)[f.key].name;
            }
        }
        if (!suffix.empty()) {
            path += (path.empty() ? "" : ".");
            path += suffix;
        }
        return path;
    }

    std::string Message(const std::string& path, std::string_view fault) const
    {
        std::string message(m_fileName);
        message += ": ";
        if (!path.empty()) {
            message += path + ": ";
        }
        message += fault;
        return message;
    }

    void Fail(const std::string& path, std::string_view fault)
    {
        if (m_error.empty()) {
            m_error = Message(path, fault);
        }
        m_skipping = true;
    }
    void Fail(PathEnd end, std::string_view fault) { Fail(Place(end), fault); }

    // ---- targets of values, by the key tables' order

    std::int32_t* IntTarget(Node node, int key)
    {
        switch (node) {
        case Node::Layer: return &m_design.layers.back().id;
        case Node::FreeItem:
        case Node::CompItem: {
            DesignItem& i = node == Node::FreeItem ? m_design.items.back() : m_design.components.back().items.back();
            std::int32_t* fields[] = {&i.kind, &i.layer, &i.width, &i.subKind, &i.x1, &i.y1, &i.x2, &i.y2};
            return fields[key];
        }
        case Node::PadStyle: return &m_design.padStyles.back().id;
        case Node::Shape: {
            DesignPadShape& s = m_design.padStyles.back().shapes.back();
            std::int32_t* fields[] = {&s.layer, &s.shapeKind, &s.holeSize, &s.width, &s.height};
            return fields[key];
        }
        case Node::Component: {
            DesignComponent& c = m_design.components.back();
            return key == comp::Rotation ? &c.rotation : &c.flipped;
        }
        case Node::Pad: {
            DesignPad& p = m_design.components.back().pads.back();
            return key == pad::PadStyle ? &p.padStyle : key == pad::Rotation ? &p.rotation : &p.pinNumber;
        }
        default: return nullptr;
        }
    }

    std::string* TextTarget(Node node, int key)
    {
        switch (node) {
        case Node::Layer: return &m_design.layers.back().name;
        case Node::PadStyle: return &m_design.padStyles.back().name;
        case Node::Component: {
            DesignComponent& c = m_design.components.back();
            return key == comp::RefDes ? &c.refDes : key == comp::Type ? &c.type : &c.pattern;
        }
        default: return nullptr;
        }
    }

    DbPoint* PointTarget(Node node, int key)
    {
        switch (node) {
        case Node::Top: return &m_design.origin;
        case Node::Component: return &m_design.components.back().location;
        case Node::Pad: return &m_design.components.back().pads.back().location;
        default: (void)key; return nullptr;
        }
    }

    Node ListNode(Node node, int key) const
    {
        if (node == Node::Top) {
            return key == top::Layers ? Node::LayerList
                   : key == top::Items ? Node::FreeItemList
                   : key == top::PadStyles ? Node::PadStyleList
                                           : Node::ComponentList;
        }
        if (node == Node::PadStyle) {
            return Node::ShapeList;
        }
        return key == comp::Items ? Node::CompItemList : Node::PadList;
    }

    // An element of a list begins: the design gets a new element for it.
    Node BeginElement(Node list)
    {
        switch (list) {
        case Node::LayerList: m_design.layers.emplace_back(); return Node::Layer;
        case Node::FreeItemList: m_design.items.emplace_back(); return Node::FreeItem;
        case Node::CompItemList: m_design.components.back().items.emplace_back(); return Node::CompItem;
        case Node::PadStyleList: m_design.padStyles.emplace_back(); return Node::PadStyle;
        case Node::ShapeList: m_design.padStyles.back().shapes.emplace_back(); return Node::Shape;
        case Node::ComponentList: m_design.components.emplace_back(); return Node::Component;
        case Node::PadList: m_design.components.back().pads.emplace_back(); return Node::Pad;
        default: return Node::Top;
        }
    }

    static std::string_view Expected(Field field)
    {
        switch (field) {
        case Field::Int:
        case Field::Version: return "expected an integer";
        case Field::Text: return "expected a string";
        case Field::Point: return "expected a point [x, y]";
        case Field::List: return "expected an array";
        case Field::Format: return "expected \"tavrel-design\"";
        }
        return {};
    }

    // ---- nesting, also followed while skipping

    // Every value, scalar or container, begins here.
    void BeginValue()
    {
        if (!m_skipStack.empty()) {
            m_skipStack.back() &= static_cast<std::uint8_t>(~kSkipKeyPending);
        } else if (!m_stack.empty()) {
            Frame& f = m_stack.back();
            f.keyPending = false;
            ++f.count;
        }
    }

    bool InArray() const
    {
        if (!m_skipStack.empty()) {
            return (m_skipStack.back() & kSkipArray) != 0;
        }
        return !m_stack.empty() && (IsList(m_stack.back().node) || m_stack.back().node == Node::Point);
    }
    bool KeyPending() const
    {
        if (!m_skipStack.empty()) {
            return (m_skipStack.back() & kSkipKeyPending) != 0;
        }
        return !m_stack.empty() && m_stack.back().keyPending;
    }
    bool Nested() const { return !m_skipStack.empty() || !m_stack.empty(); }

    // ---- events

    // The common case of OnScalar: an integer that fits, for an integer field
    // or a point of the design being built. False (and nothing done) where
    // OnScalar must decide.
    bool StoreInt(std::int32_t value)
    {
        // Containers are skipped only after a fault.
        if (m_skipping || m_stack.empty()) {
            return false;
        }
        Frame& f = m_stack.back();
        if (f.node == Node::Point) {
            if (f.count >= 2) {
                return false;
            }
            f.keyPending = false;
            ++f.count;
            (f.count == 1 ? f.point->x : f.point->y) = value;
            return true;
        }
        // Lists have no fields; the top level has no integer field.
        if (IsList(f.node) || f.field != Field::Int) {
            return false;
        }
        f.keyPending = false;
        ++f.count;
        *IntTarget(f.node, f.key) = value;
        return true;
    }

    bool OnScalar(const Scalar& value)
    {
        BeginValue();
        if (!Nested()) {
            m_topDone = true;
            Fail(PathEnd::Value, "expected an object at the top level, found " + value.Describe());
            return true;
        }
        if (!m_skipStack.empty()) {
            return true;
        }
        Frame& f = m_stack.back();
        if (f.node == Node::Top && (f.key == top::Format || f.key == top::Version)) {
            OnFormatOrVersion(f.key, value);
            return true;
        }
        if (m_skipping) {
            return true;
        }
        std::string fault;
        if (f.node == Node::Point) {
            std::int32_t v = 0;
            if (!ToInt32(value, v, fault)) {
                Fail(PathEnd::Value, fault);
            } else if (f.count == 1) {
                f.point->x = v;
            } else if (f.count == 2) {
                f.point->y = v;
            } else {
                Fail(PathEnd::Container, "expected a point [x, y], found more than two values");
            }
            return true;
        }
        if (IsList(f.node)) {
            Fail(PathEnd::Value, "expected an object, found " + value.Describe());
            return true;
        }
        const Field field = KeysOf(f.node)[f.key].field;
        if (field == Field::Int) {
            std::int32_t v = 0;
            if (ToInt32(value, v, fault)) {
                *IntTarget(f.node, f.key) = v;
            } else {
                Fail(PathEnd::Value, fault);
            }
        } else if (field == Field::Text && value.kind == Scalar::Kind::String) {
            TextTarget(f.node, f.key)->assign(value.text);
        } else {
            Fail(PathEnd::Value, std::string(Expected(field)) + ", found " + value.Describe());
        }
        return true;
    }

    void OnFormatOrVersion(int key, const Scalar& value)
    {
        if (key == top::Format) {
            if (value.kind != Scalar::Kind::String || value.text != kFormatName) {
                FormatOrVersionFault(key, "expected \"tavrel-design\", found " + value.Describe());
            }
            m_formatSeen = true;
            return;
        }
        m_versionSeen = true;
        if (value.kind != Scalar::Kind::Signed && value.kind != Scalar::Kind::Unsigned) {
            FormatOrVersionFault(key, "expected an integer, found " + value.Describe());
        } else if (value.kind != Scalar::Kind::Unsigned || value.unsignedValue != kFormatVersion) {
            FormatOrVersionFault(key, "version " + value.Describe() + " is not supported (this program reads version 1)");
        }
    }

    // A file with a foreign format or version is judged by that alone.
    void FormatOrVersionFault(int key, std::string_view fault)
    {
        if (key == top::Format) {
            m_formatSeen = true;
            m_formatError = Message("format", fault);
        } else {
            m_versionSeen = true;
            m_versionError = Message("version", fault);
        }
        m_skipping = true;
    }

    bool OnStart(bool isArray)
    {
        BeginValue();
        if (!Nested()) {
            if (isArray) {
                Fail(PathEnd::Value, "expected an object at the top level, found an array");
                Skip(isArray);
            } else {
                m_stack.push_back(Frame{Node::Top});
            }
            return true;
        }
        if (m_skipping) {
            Skip(isArray);
            return true;
        }
        Frame& f = m_stack.back();
        const std::string_view found = isArray ? "an array" : "an object";
        if (f.node == Node::Point) {
            Fail(PathEnd::Value, "expected an integer, found " + std::string(found));
        } else if (IsList(f.node)) {
            if (!isArray) {
                const Node element = BeginElement(f.node);
                m_stack.push_back(Frame{element});
                return true;
            }
            Fail(PathEnd::Value, "expected an object, found an array");
        } else {
            const Field field = KeysOf(f.node)[f.key].field;
            if (isArray && field == Field::List) {
                m_stack.push_back(Frame{ListNode(f.node, f.key)});
                return true;
            }
            if (isArray && field == Field::Point) {
                Frame point{Node::Point};
                point.point = PointTarget(f.node, f.key);
                m_stack.push_back(point);
                return true;
            }
            if (field == Field::Format || field == Field::Version) {
                FormatOrVersionFault(f.key, std::string(Expected(field)) + ", found " + std::string(found));
            } else {
                Fail(PathEnd::Value, std::string(Expected(field)) + ", found " + std::string(found));
            }
        }
        Skip(isArray);
        return true;
    }

    void Skip(bool isArray) { m_skipStack.push_back(isArray ? kSkipArray : 0); }

    bool OnKey(std::string_view name, std::uint64_t head)
    {
        if (!m_skipStack.empty()) {
            m_skipStack.back() |= kSkipKeyPending;
            return true;
        }
        Frame& f = m_stack.back();
        f.keyPending = true;
        const int index = FindKey(KeysOf(f.node), name, head, f.key + 1);
        f.key = -1;
        if (m_skipping) {
            // Only the top level's format and version still count.
            if (f.node == Node::Top && (index == top::Format || index == top::Version)) {
                f.key = static_cast<std::int8_t>(index);
            }
            return true;
        }
        if (index < 0) {
            Fail(PathEnd::Container, "unknown key " + Quoted(name));
            return true;
        }
        const std::uint32_t bit = 1u << index;
        if ((f.seen & bit) != 0) {
            Fail(PathEnd::Container, "duplicate key " + Quoted(name));
            return true;
        }
        f.seen |= bit;
        f.key = static_cast<std::int8_t>(index);
        f.field = KeysOf(f.node)[index].field;
        return true;
    }

    bool OnEndObject()
    {
        if (!m_skipStack.empty()) {
            m_skipStack.pop_back();
            m_topDone = !Nested();
            return true;
        }
        const Frame& f = m_stack.back();
        if (f.node == Node::Top) {
            EndTop(f);
        } else if (!m_skipping) {
            EndElement(f);
        }
        m_stack.pop_back();
        m_topDone = !Nested();
        return true;
    }

    bool OnEndArray()
    {
        if (!m_skipStack.empty()) {
            m_skipStack.pop_back();
            m_topDone = !Nested();
            return true;
        }
        const Frame& f = m_stack.back();
        if (!m_skipping) {
            if (f.node == Node::Point && f.count < 2) {
                Fail(PathEnd::Container, f.count == 0 ? "expected a point [x, y], found an empty array"
                                                      : "expected a point [x, y], found only one value");
            } else if (f.node == Node::LayerList) {
                m_layersDone = true;
                ResolveLayers();
            } else if (f.node == Node::PadStyleList) {
                m_padStylesDone = true;
                ResolvePadStyles();
            }
        }
        m_stack.pop_back();
        return true;
    }

    // Required keys missing from the object on top of the stack.
    bool RequireKeys(const Frame& f)
    {
        const KeyTable keys = KeysOf(f.node);
        if ((f.seen & keys.required) == keys.required) {
            return true;
        }
        for (int i = 0; i < keys.size; ++i) {
            if (keys[i].required && (f.seen & (1u << i)) == 0) {
                Fail(PathEnd::Container, "missing " + Quoted(keys[i].name));
                return false;
            }
        }
        return true;
    }

    void EndTop(const Frame& f)
    {
        if (!m_formatSeen && m_formatError.empty()) {
            m_formatError = Message("", "missing \"format\"");
        }
        if (!m_versionSeen && m_versionError.empty()) {
            m_versionError = Message("", "missing \"version\"");
        }
        (void)f;
        if (m_skipping) {
            return;
        }
        m_layersDone = true;
        m_padStylesDone = true;
        ResolveLayers();
        ResolvePadStyles();
    }

    void EndElement(const Frame& f)
    {
        if (!RequireKeys(f)) {
            return;
        }
        switch (f.node) {
        case Node::Layer:
            if (!m_layerIds.Insert(m_design.layers.back().id)) {
                Fail(Place(PathEnd::Container, "id"), "duplicate layer id " + std::to_string(m_design.layers.back().id));
            }
            break;
        case Node::PadStyle:
            if (!m_padStyleIds.Insert(m_design.padStyles.back().id)) {
                Fail(Place(PathEnd::Container, "id"),
                     "duplicate pad style id " + std::to_string(m_design.padStyles.back().id));
            }
            break;
        case Node::FreeItem:
        case Node::CompItem: {
            const bool free = f.node == Node::FreeItem;
            const DesignItem& i = free ? m_design.items.back() : m_design.components.back().items.back();
            if ((f.seen & (1u << item::Layer)) == 0) {
                if (free) {
                    Fail(PathEnd::Container, "missing \"layer\" (an item outside the components names its layer)");
                } else if (i.kind == kItemLine) {
                    Fail(PathEnd::Container, "missing \"layer\" (a line names its layer)");
                }
                break;
            }
            PendingRef ref{i.layer, free ? kNoComponent : LastIndex(m_design.components),
                           free ? LastIndex(m_design.items) : LastIndex(m_design.components.back().items)};
            if (!m_layersDone) {
                m_pendingLayers.push_back(ref);
            } else if (!m_layerIds.Contains(ref.id)) {
                Fail(RefPath(ref, false), "layer " + std::to_string(ref.id) + " names no layer");
            }
            break;
        }
        case Node::Pad: {
            const DesignPad& p = m_design.components.back().pads.back();
            PendingRef ref{p.padStyle, LastIndex(m_design.components), LastIndex(m_design.components.back().pads)};
            if (!m_padStylesDone) {
                m_pendingPadStyles.push_back(ref);
            } else if (!m_padStyleIds.Contains(ref.id)) {
                Fail(RefPath(ref, true), "pad style " + std::to_string(ref.id) + " is not defined");
            }
            break;
        }
        default: break;
        }
    }

    template <class T>
    static std::uint32_t LastIndex(const std::vector<T>& v)
    {
        return static_cast<std::uint32_t>(v.size() - 1);
    }

    static std::string RefPath(const PendingRef& ref, bool isPad)
    {
        if (ref.component == kNoComponent) {
            return "items[" + std::to_string(ref.index) + "].layer";
        }
        return "components[" + std::to_string(ref.component) + "]." + (isPad ? "pads[" : "items[") +
               std::to_string(ref.index) + (isPad ? "].padStyle" : "].layer");
    }

    void ResolveLayers()
    {
        for (const PendingRef& ref : m_pendingLayers) {
            if (!m_layerIds.Contains(ref.id)) {
                Fail(RefPath(ref, false), "layer " + std::to_string(ref.id) + " names no layer");
                break;
            }
        }
        m_pendingLayers.clear();
        m_pendingLayers.shrink_to_fit();
    }

    void ResolvePadStyles()
    {
        for (const PendingRef& ref : m_pendingPadStyles) {
            if (!m_padStyleIds.Contains(ref.id)) {
                Fail(RefPath(ref, true), "pad style " + std::to_string(ref.id) + " is not defined");
                break;
            }
        }
        m_pendingPadStyles.clear();
        m_pendingPadStyles.shrink_to_fit();
    }

    // ---- syntax faults: where (byte offset) and what, in plain words

    // Lines count from 1; columns count characters (UTF-8 sequences) from 1.
    std::pair<std::size_t, std::size_t> LineAndColumn(std::size_t offset) const
    {
        const auto begin = m_text.begin();
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(begin, begin + offset, '\n'));
        const std::size_t newline = offset == 0 ? std::string_view::npos : m_text.rfind('\n', offset - 1);
        const std::size_t lineStart = newline == std::string_view::npos ? 0 : newline + 1;
        std::size_t column = 1;
        for (std::size_t i = lineStart; i < offset; ++i) {
            column += IsContinuationByte(static_cast<unsigned char>(m_text[i])) ? 0 : 1;
        }
        return {line, column};
    }

    // The first byte of the whole token that ends just before `end`: a string,
    // a number (they end in a digit), a literal or a structural character.
    std::size_t TokenStart(std::size_t end) const
    {
        if (end == 0) {
            return 0;
        }
        const char last = m_text[end - 1];
        if (last == '"') {
            return OpeningQuote(end - 1);
        }
        const std::string_view before = m_text.substr(0, end);
        for (const std::string_view literal : {"true", "false", "null"}) {
            if (before.size() >= literal.size() && before.substr(before.size() - literal.size()) == literal) {
                return end - literal.size();
            }
        }
        std::size_t start = end - 1;
        if (last >= '0' && last <= '9') {
            while (start > 0 && IsNumberChar(m_text[start - 1])) {
                --start;
            }
        }
        return start;
    }

    // "01" reaches the parser as two numbers; say what is wrong with it.
    bool HasLeadingZero(std::size_t start) const
    {
        const std::string_view number = m_text.substr(start);
        const std::size_t zero = !number.empty() && number[0] == '-' ? 1 : 0;
        return number.size() > zero + 1 && number[zero] == '0' && number[zero + 1] >= '0' && number[zero + 1] <= '9';
    }

    // The quote that opens the string whose content ends before `before`: the
    // nearest quote not escaped by an odd number of backslashes.
    std::size_t OpeningQuote(std::size_t before) const
    {
        for (std::size_t i = before; i-- > 0;) {
            if (m_text[i] != '"') {
                continue;
            }
            std::size_t backslashes = 0;
            while (backslashes < i && m_text[i - 1 - backslashes] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                return i;
            }
        }
        return 0;
    }

    // Start of the UTF-8 sequence that the byte at `bad` broke (or `bad` itself).
    std::size_t Utf8SequenceStart(std::size_t bad) const
    {
        std::size_t j = bad;
        while (j > 0 && bad - j < 3 && IsContinuationByte(static_cast<unsigned char>(m_text[j - 1]))) {
            --j;
        }
        if (j == 0) {
            return bad;
        }
        const auto lead = static_cast<unsigned char>(m_text[j - 1]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        return (length != 0 && j - 1 + length > bad) ? j - 1 : bad;
    }

    std::size_t LastBackslash(std::size_t before) const
    {
        const std::size_t at = m_text.rfind('\\', before == 0 ? 0 : before - 1);
        return at == std::string_view::npos ? before : at;
    }

    std::string Expectation(std::size_t tokenStart) const
    {
        if (m_topDone) {
            return "unexpected text after the end of the design object";
        }
        if (!Nested()) {
            return "expected '{' to begin the design object";
        }
        std::size_t p = tokenStart;
        while (p > 0 && IsJsonBlank(m_text[p - 1])) {
            --p;
        }
        const char prev = p > 0 ? m_text[p - 1] : '\0';
        if (InArray()) {
            if (prev == '[') {
                return "expected a value or ']'";
            }
            if (prev == ',') {
                return "expected a value after ','";
            }
            return "expected ',' or ']' after an array element";
        }
        if (prev == '{') {
            return "expected a key in double quotes or '}'";
        }
        if (prev == ',') {
            return "expected a key in double quotes after ','";
        }
        if (prev == ':') {
            return "expected a value after ':'";
        }
        if (KeyPending()) {
            return "expected ':' after the key";
        }
        return "expected ',' or '}' after an object member";
    }

    // Where (byte offset) and what, from the lexer's Position() and fault.
    std::pair<std::size_t, std::string> SyntaxFault(std::size_t position, LexFault what) const
    {
        const std::size_t size = m_text.size();
        const bool atEnd = position > size;
        // The byte at which the parser gave up (size at the end of the text).
        const std::size_t bad = atEnd ? size : (position == 0 ? 0 : position - 1);

        switch (what) {
        case LexFault::Utf8: return {Utf8SequenceStart(bad), "invalid UTF-8 in a string"};
        case LexFault::Control: {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned char>(m_text[bad]));
            return {bad, std::string("unescaped control character ") + code +
                             " in a string (write it as an escape such as \\n or \\u0009)"};
        }
        case LexFault::Escape:
            return {LastBackslash(bad), "invalid escape in a string (after a backslash comes one of \" \\ / b f n r t u)"};
        case LexFault::Hex: return {LastBackslash(bad), "\\u must be followed by four hexadecimal digits"};
        case LexFault::Surrogate:
            return {LastBackslash(bad), "invalid \\u escape: a UTF-16 surrogate must be one of a high-low pair"};
        case LexFault::Unclosed: return {OpeningQuote(size), "a string is not closed before the end of the file"};
        case LexFault::Bom: return {0, "the file begins with a broken byte order mark"};
        default: break;
        }
        const bool badNumber =
            what == LexFault::NumberMinus || what == LexFault::NumberDot || what == LexFault::NumberExponent;
        if (badNumber || what == LexFault::Literal) {
            std::size_t start = bad;
            while (start > 0 && (IsNumberChar(m_text[start - 1]) || IsAsciiLetter(m_text[start - 1]))) {
                --start;
            }
            if (m_topDone) {
                return {start, "unexpected text after the end of the design object"};
            }
            std::size_t stop = start;
            while (stop < size && stop - start < 24 && (IsNumberChar(m_text[stop]) || IsAsciiLetter(m_text[stop]))) {
                ++stop;
            }
            const std::string word(m_text.substr(start, stop - start));
            const std::string bare = word.empty() || word[0] != '-' ? word : word.substr(1);
            if (bare == "NaN" || bare == "Infinity" || bare == "inf" || bare == "nan") {
                return {start, word + " is not a JSON number (only finite numbers are allowed)"};
            }
            if (badNumber) {
                const std::string_view after = what == LexFault::NumberMinus ? "'-'"
                                               : what == LexFault::NumberDot ? "'.'"
                                                                             : "the exponent";
                return {start, "invalid number " + Quoted(word) + ": a digit must follow " + std::string(after)};
            }
            if (start == size) {
                return {start, "unexpected end of the file: " + Expectation(start)};
            }
            if (!word.empty() && IsAsciiLetter(word[0])) {
                return {start, "invalid literal " + Quoted(word) +
                                   " (texts go in double quotes; the literals are true, false and null)"};
            }
            const auto c = static_cast<unsigned char>(m_text[start]);
            if (c == '/') {
                return {start, "comments are not allowed in JSON"};
            }
            if (c == '\'') {
                return {start, "strings go in double quotes, not single quotes"};
            }
            char shown[32];
            if (c >= 0x20 && c < 0x7F) {
                std::snprintf(shown, sizeof shown, "'%c'", c);
            } else {
                std::snprintf(shown, sizeof shown, "byte 0x%02X", c);
            }
            return {start, std::string("unexpected character ") + shown};
        }
        if (what == LexFault::Overflow) {
            const std::size_t start = TokenStart(std::min(position, size));
            std::size_t stop = start;
            while (stop < size && stop - start < 24 && IsNumberChar(m_text[stop])) {
                ++stop;
            }
            return {start, "number " + std::string(m_text.substr(start, stop - start)) +
                               " is out of range (the numbers of a design are 32-bit integers)"};
        }
        // A whole token that does not belong here.
        if (atEnd) {
            if (m_topDone) {
                return {size, "unexpected end of the file"};
            }
            return {size, "unexpected end of the file: " + Expectation(size)};
        }
        const std::size_t start = TokenStart(position);
        if (HasLeadingZero(start)) {
            return {start, "invalid number: a number does not begin with 0 followed by digits"};
        }
        return {start, Expectation(start)};
    }

    static constexpr std::uint8_t kSkipArray = 1;
    static constexpr std::uint8_t kSkipKeyPending = 2;

    std::string_view m_text;
    std::string_view m_fileName;
    Design m_design;
    std::vector<Frame> m_stack;
    std::vector<std::uint8_t> m_skipStack;  // containers opened after the first fault
    bool m_skipping = false;
    bool m_topDone = false;
    bool m_formatSeen = false;
    bool m_versionSeen = false;
    std::string m_error;
    std::string m_formatError;
    std::string m_versionError;
    std::string m_syntaxError;
    IdSet m_layerIds;
    IdSet m_padStyleIds;
    bool m_layersDone = false;
    bool m_padStylesDone = false;
    std::vector<PendingRef> m_pendingLayers;
    std::vector<PendingRef> m_pendingPadStyles;
};

// The parser: JSON's grammar over the lexer's tokens, without recursion (a
// million nested brackets are only a longer stack), each value handed to the
// builder as it is read. Returns false at the first syntax error.
bool ParseJson(std::string_view text, DesignBuilder& builder)
{
    Lexer lexer(text);
    std::vector<std::uint8_t> inArray;  // the open containers: 1 an array, 0 an object
    Token token = lexer.Scan();
    const auto fail = [&] {
        return builder.ParseError(lexer.Position(), token == Token::Error ? lexer.Fault() : LexFault::None);
    };
    // Key and ':' of an object member, the key's token read; then the first token of its value.
    const auto member = [&] {
        if (token != Token::String) {
            return false;
        }
        builder.Key(lexer.Text(), lexer.Head());
        token = lexer.ScanPunctuation(':', Token::NameSeparator);
        if (token != Token::NameSeparator) {
            return false;
        }
        token = lexer.ScanValue();
        return true;
    };

    bool valueDone = false;  // a container has just closed
    while (true) {
        if (!valueDone) {
            switch (token) {
            case Token::BeginObject:
                builder.StartObject();
                token = lexer.ScanKey();
                if (token == Token::EndObject) {
                    builder.EndObject();
                    break;
                }
                if (!member()) {
                    return fail();
                }
                inArray.push_back(0);
                continue;
            case Token::BeginArray:
                builder.StartArray();
                token = lexer.ScanValue();
                if (token == Token::EndArray) {
                    builder.EndArray();
                    break;
                }
                inArray.push_back(1);
                continue;
            case Token::Unsigned: builder.Unsigned(lexer.UnsignedValue()); break;
            case Token::Signed: builder.Signed(lexer.SignedValue()); break;
            case Token::String: builder.String(lexer.Text()); break;
            case Token::Float:
                if (!lexer.IsFinite()) {
                    return builder.ParseError(lexer.Position(), LexFault::Overflow);
                }
                builder.Float(lexer.Text());
                break;
            case Token::True: builder.Boolean(true); break;
            case Token::False: builder.Boolean(false); break;
            case Token::Null: builder.Null(); break;
            default: return fail();
            }
        }
        valueDone = false;

        // After a value: the next element or member, or the end of its container.
        if (inArray.empty()) {
            break;
        }
        const int next = lexer.Peek();
        if (next == ',') {
            lexer.Skip();
            if (inArray.back()) {
                token = lexer.ScanValue();
            } else {
                token = lexer.ScanKey();
                if (!member()) {
                    return fail();
                }
            }
            continue;
        }
        if (next != (inArray.back() ? ']' : '}')) {
            token = lexer.Scan();
            return fail();
        }
        lexer.Skip();
        if (inArray.back()) {
            builder.EndArray();
        } else {
            builder.EndObject();
        }
        inArray.pop_back();
        valueDone = true;
    }
    token = lexer.Scan();
    return token == Token::End || fail();
}

// ---- writer

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = b0 == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < low || b1 > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!IsContinuationByte(static_cast<unsigned char>(text[i + k]))) {
            return 0;
        }
    }
    return length;
}

void AppendString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
            ++i;
        } else if (const std::size_t n = Utf8Length(text, i); n != 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        }
    }
    out += '"';
}

void AppendInt(std::string& out, std::string_view key, std::int32_t value, bool first = false)
{
    if (!first) {
        out += ", ";
    }
    out += '"';
    out += key;
    out += "\": ";
    out += std::to_string(value);
}

void AppendText(std::string& out, std::string_view key, std::string_view value, bool first = false)
{
    if (!first) {
        out += ", ";
    }
    out += '"';
    out += key;
    out += "\": ";
    AppendString(out, value);
}

void AppendPoint(std::string& out, std::string_view key, DbPoint p)
{
    out += ", \"";
    out += key;
    out += "\": [" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
}

void AppendItem(std::string& out, const DesignItem& item, bool writeLayer)
{
    out += '{';
    AppendInt(out, "kind", item.kind, true);
    if (writeLayer) {
        AppendInt(out, "layer", item.layer);
    }
    if (item.kind == kItemLine || item.kind == kItemArc || item.width != 0) {
        AppendInt(out, "width", item.width);
    }
    if (item.kind == kItemRect || item.subKind != 0) {
        AppendInt(out, "subKind", item.subKind);
    }
    AppendInt(out, "x1", item.x1);
    AppendInt(out, "y1", item.y1);
    AppendInt(out, "x2", item.x2);
    AppendInt(out, "y2", item.y2);
    out += '}';
}

template <class T, class Write>
void AppendList(std::string& out, std::string_view key, const std::vector<T>& list, Write write)
{
    out += ",\n  \"";
    out += key;
    out += "\": [";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        write(list[i]);
    }
    out += list.empty() ? "]" : "\n  ]";
}

} // namespace

bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error)
{
    if (text.empty()) {
        error = std::string(fileName) + ": the file is empty";
        return false;
    }
    if (std::all_of(text.begin(), text.end(), IsJsonBlank)) {
        error = std::string(fileName) + ": the file is empty (it holds only white space)";
        return false;
    }
    try {
        DesignBuilder builder(text, fileName);
        const bool parsed = ParseJson(text, builder);
        return builder.Finish(parsed, design, error);
    } catch (const std::bad_alloc&) {
        error = std::string(fileName) + ": not enough memory to read the design";
        return false;
    }
}

std::string WriteJsonDesign(const Design& design)
{
    std::unordered_set<std::int32_t> layerIds;
    for (const DesignLayer& layer : design.layers) {
        layerIds.insert(layer.id);
    }
    // Component items other than lines carry a layer only where it names one:
    // the reader refuses a layer that names none, and 0 is what it reads back.
    const auto componentItemLayer = [&](const DesignItem& item) {
        return item.kind == kItemLine || (item.layer != 0 && layerIds.count(item.layer) != 0);
    };

    std::string out = "{\n  \"format\": \"tavrel-design\", \"version\": 1";
    AppendPoint(out, "origin", design.origin);
    AppendList(out, "layers", design.layers, [&](const DesignLayer& layer) {
        out += '{';
        AppendInt(out, "id", layer.id, true);
        AppendText(out, "name", layer.name);
        out += '}';
    });
    AppendList(out, "items", design.items, [&](const DesignItem& item) { AppendItem(out, item, true); });
    AppendList(out, "padStyles", design.padStyles, [&](const DesignPadStyle& style) {
        out += '{';
        AppendInt(out, "id", style.id, true);
        AppendText(out, "name", style.name);
        out += ", \"shapes\": [";
        for (std::size_t i = 0; i < style.shapes.size(); ++i) {
            const DesignPadShape& s = style.shapes[i];
            out += i == 0 ? "{" : ", {";
            AppendInt(out, "layer", s.layer, true);
            AppendInt(out, "shapeKind", s.shapeKind);
            AppendInt(out, "holeSize", s.holeSize);
            AppendInt(out, "width", s.width);
            AppendInt(out, "height", s.height);
            out += '}';
        }
        out += "]}";
    });
    AppendList(out, "components", design.components, [&](const DesignComponent& c) {
        out += '{';
        AppendText(out, "refDes", c.refDes, true);
        AppendText(out, "type", c.type);
        AppendText(out, "pattern", c.pattern);
        AppendPoint(out, "location", c.location);
        AppendInt(out, "rotation", c.rotation);
        AppendInt(out, "flipped", c.flipped);
        out += ", \"items\": [";
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            if (i != 0) {
                out += ", ";
            }
            AppendItem(out, c.items[i], componentItemLayer(c.items[i]));
        }
        out += "], \"pads\": [";
        for (std::size_t i = 0; i < c.pads.size(); ++i) {
            const DesignPad& p = c.pads[i];
            out += i == 0 ? "{" : ", {";
            AppendInt(out, "padStyle", p.padStyle, true);
            AppendPoint(out, "location", p.location);
            AppendInt(out, "rotation", p.rotation);
            AppendInt(out, "pinNumber", p.pinNumber);
            out += '}';
        }
        out += "]}";
    });
    out += "\n}\n";
    return out;
}

} // namespace tavrel
