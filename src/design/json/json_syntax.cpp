/*
 * Turns the position where reading stopped and the kind of fault into one message with file, line
 * and column. SyntaxMessage first asks Fault for the byte offset and the wording, then
 * LineAndColumn for where that offset lies. Fault words faults inside strings itself, leaves
 * broken numbers and words to BadWord, and for a token in the wrong spot combines the parser's
 * state in SyntaxPlace with a look back at the text. Nothing is parsed again: the start of a token
 * is found by walking backwards.
 */
#include "design/json/json_syntax.h"

#include "base/text_helpers.h"

#include <algorithm>
#include <utility>

namespace tavrel::json {
namespace {

// The top two bits of a UTF-8 continuation byte are 10: 0xA9 masked with 0xC0 gives 0x80, while
// the lead byte 0xC3 gives 0xC0.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// Tells which bytes may stand in a number, not whether their order is valid, so 1-2 passes as one
// run.
bool IsNumberChar(char c) { return IsAsciiDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A byte as upper-case hexadecimal digits.
std::string Hex2(unsigned char c)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return {kDigits[c >> 4], kDigits[c & 0xF]};
}

// The fault at a place of the text, as the parser left it.
class SyntaxFaults {
public:
    // Keeps a view of the text, which must outlive this object, and its own copy of the place.
    SyntaxFaults(std::string_view text, const SyntaxPlace& place) : m_text(text), m_place(place) {}

    // Lines count from 1; columns count characters (UTF-8 sequences) from 1.
    std::pair<std::size_t, std::size_t> LineAndColumn(std::size_t offset) const
    {
        const auto begin = m_text.begin();
        const auto before = static_cast<std::string_view::difference_type>(offset);
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(begin, begin + before, '\n'));
        const std::size_t newline = offset == 0 ? std::string_view::npos : m_text.rfind('\n', offset - 1);
        // An editor shows no byte order mark.
        const std::size_t bom = m_text.starts_with("\xEF\xBB\xBF") && offset >= 3 ? 3 : 0;
        const std::size_t lineStart = newline == std::string_view::npos ? bom : newline + 1;
        std::size_t column = 1;
        for (std::size_t i = lineStart; i < offset; ++i) {
            if (!IsContinuationByte(m_text[i])) {
                ++column;
            }
        }
        return {line, column};
    }

    // Where (byte offset) and what, from the lexer's Position() and fault.
    std::pair<std::size_t, std::string> Fault(std::size_t position, LexFault what) const
    {
        const std::size_t size = m_text.size();
        // The position lies one past the offending byte, so a value above size means that the text
        // ran out. Then bad equals size and is no valid index into the text.
        const bool atEnd = position > size;
        // The byte at which the parser gave up (size at the end of the text).
        const std::size_t bad = atEnd ? size : (position == 0 ? 0 : position - 1);

        switch (what) {
        case LexFault::Utf8: return {Utf8SequenceStart(bad), "invalid UTF-8 in a string"};
        case LexFault::Control:
            return {bad, "unescaped control character U+00" + Hex2(static_cast<unsigned char>(m_text[bad])) +
                             " in a string (write it as an escape such as \\n or \\u0009)"};
        case LexFault::Escape:
            return {LastBackslash(bad),
                    "invalid escape in a string (after a backslash comes one of \" \\ / b f n r t u)"};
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
            return BadWord(bad, what);
        }
        if (what == LexFault::Overflow) {
            // The position follows the whole number, so TokenStart finds its first byte; the min
            // keeps the index within the text when the position lies beyond its end.
            const std::size_t start = TokenStart(std::min(position, size));
            std::size_t stop = start;
            while (stop < size && IsNumberChar(m_text[stop])) {
                ++stop;
            }
            return {start, "number " + NumberForMessage(m_text.substr(start, stop - start)) +
                               " is out of range (the numbers of a design are 32-bit integers)"};
        }
        // A whole token that does not belong here.
        if (atEnd) {
            if (m_place.topDone) {
                return {size, "unexpected end of the file"};
            }
            return {size, "unexpected end of the file: " + Expectation(size)};
        }
        const std::size_t start = TokenStart(position);
        // Tested before the general wording: in "[01]" TokenStart walks from the 1 back to the 0
        // at offset 1, where Expectation would only say that a value or ']' was expected.
        if (HasLeadingZero(start)) {
            return {start, "invalid number: a number does not begin with 0 followed by digits"};
        }
        return {start, Expectation(start)};
    }

private:
    // A number or word that went wrong at `bad`, or a byte that begins no token.
    std::pair<std::size_t, std::string> BadWord(std::size_t bad, LexFault what) const
    {
        const std::size_t size = m_text.size();
        const auto inWord = [](char c) { return IsNumberChar(c) || IsAsciiLetter(c); };
        std::size_t start = bad;
        // A NUL is the fault itself, not the end of a word before it ("1\0").
        const bool nul = bad < size && m_text[bad] == '\0';
        // A bad number is the whole number; a bad literal only its letters: a
        // number just before it ended well ("1x", "1/* */").
        const auto wordBefore = [what, &inWord](char c) {
            return what == LexFault::Literal ? IsAsciiLetter(c) : inWord(c);
        };
        while (!nul && start > 0 && wordBefore(m_text[start - 1])) {
            --start;
        }
        // Comes before the word is judged, so that NaN after the closing brace is reported as
        // trailing text, not as a bad number.
        if (m_place.topDone) {
            return {start, "unexpected text after the end of the design object"};
        }
        std::size_t stop = start;
        // The limit of 24 bytes keeps a long run of letters and digits from filling the message.
        while (stop < size && stop - start < 24 && inWord(m_text[stop])) {
            ++stop;
        }
        const std::string word(m_text.substr(start, stop - start));
        // The sign is set aside for the comparison only: -Infinity fails at the I, the walk back
        // takes in the '-', and the message still shows the word with its sign.
        const std::string bare = word.empty() || word[0] != '-' ? word : word.substr(1);
        if (bare == "NaN" || bare == "Infinity" || bare == "inf" || bare == "nan") {
            return {start, word + " is not a JSON number (only finite numbers are allowed)"};
        }
        // Fault passes only Literal and the three number faults, so what is neither minus nor dot
        // here is the exponent.
        if (what != LexFault::Literal) {
            const std::string_view after = what == LexFault::NumberMinus ? "'-'"
                                           : what == LexFault::NumberDot ? "'.'"
                                                                         : "the exponent";
            return {start, "invalid number " + QuotedForMessage(word) + ": a digit must follow " + std::string(after)};
        }
        // Must stay ahead of the read of m_text[start] below, which has no byte to read when start
        // equals size.
        if (start == size) {
            return {start, "unexpected end of the file: " + Expectation(start)};
        }
        if (!word.empty() && IsAsciiLetter(word[0])) {
            return {start, "invalid literal " + QuotedForMessage(word) +
                               " (texts go in double quotes; the literals are true, false and null)"};
        }
        const auto c = static_cast<unsigned char>(m_text[start]);
        if (c == '/') {
            return {start, "comments are not allowed in JSON"};
        }
        if (c == '\'') {
            return {start, "strings go in double quotes, not single quotes"};
        }
        const std::string shown =
            c >= 0x20 && c < 0x7F ? std::string{'\'', static_cast<char>(c), '\''} : "byte 0x" + Hex2(c);
        return {start, "unexpected character " + shown};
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
        // A literal is known by its spelling at the end of the text before `end`; failing that,
        // the token is a number or one structural character.
        for (const std::string_view literal : {"true", "false", "null"}) {
            if (before.size() >= literal.size() && before.substr(before.size() - literal.size()) == literal) {
                return end - literal.size();
            }
        }
        std::size_t start = end - 1;
        // In "[-12" with end 4, start goes from 3 over the 1 and the '-' to 1 and stops at the
        // '['.
        if (IsAsciiDigit(last)) {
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
        // Skips a minus sign, so "-01" is caught like "01", while "0" and "0.5" pass because no
        // digit follows the 0.
        const std::size_t zero = !number.empty() && number[0] == '-' ? 1 : 0;
        return number.size() > zero + 1 && number[zero] == '0' && IsAsciiDigit(number[zero + 1]);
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
            // The test against i stops the count at the start of the text, before the index could
            // wrap below zero.
            while (backslashes < i && m_text[i - 1 - backslashes] == '\\') {
                ++backslashes;
            }
            // An even count, zero included, pairs up as escaped backslashes and leaves the quote
            // unescaped. In "a\"b, searched from its end, the quote at 3 has one backslash and is
            // passed over, so 0 is returned.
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
        // Three steps are enough, since a UTF-8 sequence has at most three bytes after its lead
        // byte.
        while (j > 0 && bad - j < 3 && IsContinuationByte(m_text[j - 1])) {
            --j;
        }
        if (j == 0) {
            return bad;
        }
        const auto lead = static_cast<unsigned char>(m_text[j - 1]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // The lead byte is blamed only if its sequence should have reached `bad`. For E2 82 41
        // with bad 2, the length 3 from offset 0 covers it, giving 0; for C3 A9 FF the sequence is
        // complete before bad, giving 2.
        return (length != 0 && j - 1 + length > bad) ? j - 1 : bad;
    }

    std::size_t LastBackslash(std::size_t before) const
    {
        const std::size_t at = m_text.rfind('\\', before == 0 ? 0 : before - 1);
        return at == std::string_view::npos ? before : at;
    }

    std::string Expectation(std::size_t tokenStart) const
    {
        if (m_place.topDone) {
            return "unexpected text after the end of the design object";
        }
        if (!m_place.nested) {
            return "expected '{' to begin the design object";
        }
        // After the blanks are skipped, prev is the last byte of the token before. A string ends
        // in its quote, so a comma or brace inside one is not mistaken for structure.
        std::size_t p = tokenStart;
        while (p > 0 && IsJsonBlank(m_text[p - 1])) {
            --p;
        }
        const char prev = p > 0 ? m_text[p - 1] : '\0';
        if (m_place.inArray) {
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
        // A key and a text value both end in a quote, so prev cannot tell them apart; the parser's
        // flag does.
        if (m_place.keyPending) {
            return "expected ':' after the key";
        }
        return "expected ',' or '}' after an object member";
    }

    std::string_view m_text;
    SyntaxPlace m_place;
};

} // namespace

std::string NumberForMessage(std::string_view number)
{
    constexpr std::size_t kMaxShown = 40;
    // A number of exactly 40 characters is shown whole; one of 41 loses its last character to the
    // dots.
    return number.size() > kMaxShown ? std::string(number.substr(0, kMaxShown)) + "..." : std::string(number);
}

std::string SyntaxMessage(std::string_view text, std::string_view fileName, std::size_t position, LexFault what,
                          const SyntaxPlace& place)
{
    const SyntaxFaults faults(text, place);
    const auto [offset, fault] = faults.Fault(position, what);
    // Takes the offset that Fault chose, often the start of a token, not the raw position where
    // reading stopped.
    const auto [line, column] = faults.LineAndColumn(offset);
    return std::string(fileName) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + fault;
}

} // namespace tavrel::json
