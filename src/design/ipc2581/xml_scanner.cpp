/*
 * Checks one XML text held in memory from front to back and hands its tags to a handler as they
 * are met, building no tree. A single cursor, m_at, moves over byte offsets: Run takes the
 * declaration and whatever surrounds the root, and Content loops over tags, text and CDATA while
 * m_open holds the names still to be closed. StartTag gathers attributes in buffers reused from
 * tag to tag. The first fault goes through Fail, which records its offset and makes the chain of
 * calls return false; LineAndColumn turns such an offset into a place for a message.
 */
#include "design/ipc2581/xml_scanner.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tavrel::ipc2581 {
namespace {

// Shared by the faults that have no wording of their own.
constexpr const char* kInvalidToken = "well-formed XML: not well-formed (invalid token)";

// XML's four blanks. std::isspace would also take vertical tab and form feed, and depends on the
// locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameStart(unsigned char c)
{
    // Bytes from 0x80 up pass one at a time, so a name of multi-byte characters is taken whole
    // without decoding. StartTag therefore runs ValidText over names before it uses them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Length of the UTF-8 sequence at p (within end), 0 when it is not one.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end)
{
    // For E2 82 AC the lead byte gives n = 3 and cp = 0x2; the next bytes make it 0x82 and then
    // 0x20AC, and 3 is returned.
    const unsigned char c = *p;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // The lead ranges leave out C0 and C1, which could start only overlong pairs, and F5 to FF,
    // which would pass 0x10FFFF or start nothing.
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // gives 0 and nothing past end is touched.
    if (static_cast<std::size_t>(end - p) < n) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    // E0 80 80 would decode to 0 in three bytes, a second spelling of a shorter character.
    // Two-byte forms need no such test, since C2 already starts at 0x80. Surrogates (D800 to DFFF)
    // are no characters in UTF-8.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// Characters XML allows: no control characters but tab and line ends, valid UTF-8.
bool ValidText(std::string_view text)
{
    // Unsigned, so that bytes from 0x80 up compare as large numbers and not as negative ones.
    // Callers cut their pieces at ASCII characters, which cannot lie inside a multi-byte sequence,
    // so a piece can be judged on its own.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        if (*p < 0x80) {
            if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') {
                return false;
            }
            ++p;
            continue;
        }
        const std::size_t n = Utf8Length(p, end);
        if (n == 0) {
            return false;
        }
        p += n;
    }
    return true;
}

// Expects a code point that Reference has already found allowed, hence no check for surrogates or
// the upper limit. 0xE9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Folds A to Z only and ignores the locale, which is enough for encoding names and the reserved
// target "xml".
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Good for one scan. The parsing methods start with m_at on the first character of their construct
// and leave it just behind the last one when they return true; after false the position is of no
// use and the scan ends. The text is viewed, not copied, so it must outlive the scanner.
class Scanner {
public:
    Scanner(std::string_view text, XmlHandler& handler, XmlFault& fault)
        : m_text(text),
          m_handler(handler),
          m_fault(fault)
    {
    }

    bool Run()
    {
        // A byte order mark is stepped over, but offsets still count from the start of the text,
        // so those three bytes are included in them.
        m_at = m_text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        // The blank after "<?xml" matters: "<?xml-stylesheet ...?>" begins the same way, yet is an
        // ordinary instruction that Misc must take.
        if (m_text.substr(m_at, 5) == "<?xml" && m_at + 5 < m_text.size() && IsSpace(m_text[m_at + 5])) {
            if (!Declaration()) {
                return false;
            }
        }
        if (!Misc(true)) {
            return false;
        }
        if (m_at >= m_text.size()) {
            return Fail(m_at, "well-formed XML: no element found");
        }
        if (m_text[m_at] != '<') {
            return Fail(m_at, "well-formed XML: syntax error");
        }
        // Content can end early without an XML fault, because the handler stopped it. The result
        // is then true, so a caller must also ask its handler whether all went well.
        if (!Content() || m_handler.Stopped()) {
            return !m_failed;
        }
        // With prolog false a "<!DOCTYPE" behind the root is left standing and reported below as
        // junk.
        if (!Misc(false)) {
            return false;
        }
        if (m_at < m_text.size()) {
            return Fail(m_at, "well-formed XML: junk after document element");
        }
        return true;
    }

private:
    // Returns false so that a caller can write "return Fail(...)". m_failed lets Run tell a fault
    // from a stop asked for by the handler.
    bool Fail(std::size_t at, std::string expected)
    {
        m_fault.offset = at;
        m_fault.expected = std::move(expected);
        m_failed = true;
        return false;
    }

    std::size_t Find(std::string_view what, std::size_t from) const { return m_text.find(what, from); }

    void SkipSpace()
    {
        while (m_at < m_text.size() && IsSpace(m_text[m_at])) {
            ++m_at;
        }
    }

    // A name at m_at; empty when none starts there.
    std::string_view Name()
    {
        // Stays put and returns an empty view when no name starts here; callers turn that into a
        // fault at the offset they choose.
        const std::size_t start = m_at;
        if (m_at < m_text.size() && IsNameStart(static_cast<unsigned char>(m_text[m_at]))) {
            ++m_at;
            while (m_at < m_text.size() && IsNameChar(static_cast<unsigned char>(m_text[m_at]))) {
                ++m_at;
            }
        }
        return m_text.substr(start, m_at - start);
    }

    // Looks only for the encoding, because the bytes are read as UTF-8 whatever the declaration
    // says. No encoding at all is accepted; "ISO-8859-1" is refused by name, with the fault placed
    // at the declaration's start.
    bool Declaration()
    {
        const std::size_t end = Find("?>", m_at);
        if (end == std::string_view::npos) {
            return Fail(m_at, "well-formed XML: unclosed token");
        }
        const std::string_view declaration = m_text.substr(m_at, end - m_at);
        const std::size_t key = declaration.find("encoding");
        if (key != std::string_view::npos) {
            std::size_t q = declaration.find_first_of("\"'", key);
            if (q != std::string_view::npos) {
                const std::size_t close = declaration.find(declaration[q], q + 1);
                // A value without its closing quote becomes an empty name, which matches none of
                // the accepted encodings and so fails.
                const std::string_view name =
                    declaration.substr(q + 1, close == std::string_view::npos ? 0 : close - q - 1);
                if (!EqualsNoCase(name, "UTF-8") && !EqualsNoCase(name, "US-ASCII") && !EqualsNoCase(name, "ASCII")) {
                    return Fail(m_at,
                                "UTF-8 text; the XML declaration names the encoding \"" + std::string(name) + "\"");
                }
            }
        }
        m_at = end + 2;
        return true;
    }

    // Blanks, comments and processing instructions between the declaration,
    // the root element and the end.
    bool Misc(bool prolog)
    {
        // Leaves at the first thing that is neither blank, comment nor instruction, which may be
        // the end of the text. That is no fault here: Run decides what may follow.
        for (;;) {
            SkipSpace();
            const std::string_view rest = m_text.substr(m_at);
            if (rest.substr(0, 4) == "<!--") {
                if (!Comment()) {
                    return false;
                }
            } else if (rest.substr(0, 2) == "<?") {
                if (!Instruction()) {
                    return false;
                }
            } else if (prolog && rest.substr(0, 9) == "<!DOCTYPE") {
                return Fail(m_at, "no document type declaration (<!DOCTYPE ...>): entities and external references "
                                  "are not read");
            } else {
                return true;
            }
        }
    }

    bool Comment()
    {
        // The search starts behind the opening "<!--", so the dashes of "<!-->" cannot serve as
        // its end as well.
        const std::size_t end = Find("-->", m_at + 4);
        if (end == std::string_view::npos) {
            return Fail(m_at, "well-formed XML: unclosed token");
        }
        if (!ValidText(m_text.substr(m_at + 4, end - m_at - 4))) {
            return Fail(m_at, kInvalidToken);
        }
        m_at = end + 3;
        return true;
    }

    bool Instruction()
    {
        const std::size_t start = m_at;
        m_at += 2;
        const std::string_view target = Name();
        if (target.empty()) {
            return Fail(start, kInvalidToken);
        }
        // Run has already taken a declaration that opens the text, so one found here stands too
        // late, for instance after a leading empty line.
        if (EqualsNoCase(target, "xml")) {
            return Fail(start, "well-formed XML: XML or text declaration not at start of entity");
        }
        const std::size_t end = Find("?>", m_at);
        if (end == std::string_view::npos) {
            return Fail(start, "well-formed XML: unclosed token");
        }
        m_at = end + 2;
        return true;
    }

    // A reference at m_at ('&'), appended to out (when not null) as its text.
    bool Reference(std::string* out)
    {
        const std::size_t start = m_at;
        const std::size_t semicolon = m_text.find(';', m_at);
        // Keeps a stray '&' from pairing with a semicolon far away. The longest plain form,
        // "&#x10FFFF;", has its semicolon 9 characters on and fits; a longer name is reported as
        // an invalid token.
        if (semicolon == std::string_view::npos || semicolon - m_at > 12) {
            return Fail(start, kInvalidToken);
        }
        const std::string_view body = m_text.substr(m_at + 1, semicolon - m_at - 1);
        m_at = semicolon + 1;
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, c] : kNamed) {
            if (body == name) {
                if (out != nullptr) {
                    *out += c;
                }
                return true;
            }
        }
        if (!body.empty() && body[0] == '#') {
            // Only a small 'x' marks hexadecimal. "&#x41;" goes through cp = 4 and then 4 * 16 + 1
            // = 65, the letter A.
            const bool hex = body.size() > 1 && body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            for (const char c : digits) {
                const int d = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
                // Testing cp before it is multiplied keeps the product far below 32 bits. A last
                // digit may still carry it over the limit, which the check after the loop catches.
                if (d < 0 || cp > 0x10FFFF) {
                    return Fail(start, kInvalidToken);
                }
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            // Leaves out NUL, among others. That matters beyond the XML rule: attribute values are
            // handed on as NUL-terminated text, and "&#0;" would cut one short.
            const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                                 (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
            if (digits.empty() || !allowed) {
                return Fail(start, "well-formed XML: reference to invalid character number");
            }
            if (out != nullptr) {
                AppendUtf8(*out, cp);
            }
            return true;
        }
        // Goes back to the body to choose the message: if a name fills it whole, as in "&nbsp;",
        // the entity is undefined; otherwise, as in "&a b;", the token is invalid.
        m_at = start + 1;
        if (Name().size() == body.size() && !body.empty()) {
            m_at = semicolon + 1;
            return Fail(start, "well-formed XML: undefined entity");
        }
        return Fail(start, kInvalidToken);
    }

    // Character data up to the next '<' (or the end): checked, not kept.
    bool Text()
    {
        const std::size_t lt = m_text.find('<', m_at);
        const std::size_t end = lt == std::string_view::npos ? m_text.size() : lt;
        // Works through the runs between ampersands, so the checks below see raw text and
        // Reference sees the rest.
        while (m_at < end) {
            const void* amp = std::memchr(m_text.data() + m_at, '&', end - m_at);
            const std::size_t stop =
                amp == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(amp) - m_text.data());
            const std::string_view run = m_text.substr(m_at, stop - m_at);
            // "]]>" may not stand in character data. Written as "]]&gt;" it passes, because the
            // run ends at the '&'.
            if (!ValidText(run) || run.find("]]>") != std::string_view::npos) {
                return Fail(m_at, kInvalidToken);
            }
            m_at = stop;
            if (m_at < end && !Reference(nullptr)) {
                return false;
            }
        }
        // Content calls this only while an element is open, so text that runs to the end means a
        // closing tag is missing.
        if (lt == std::string_view::npos) {
            return Fail(m_text.size(), "well-formed XML: no element found");
        }
        return true;
    }

    bool StartTag()
    {
        const std::size_t start = m_at;
        ++m_at;
        const std::string_view name = Name();
        if (name.empty() || !ValidText(name)) {
            return Fail(start, kInvalidToken);
        }
        // Clearing keeps the capacity, so later tags seldom allocate.
        m_buffer.clear();
        m_offsets.clear();
        bool closed = false;
        for (;;) {
            // Compared with m_at after the blanks: a="1"b="2" does not move it and is refused. The
            // two tag ends are tried first, since they need no blank before them.
            const std::size_t before = m_at;
            SkipSpace();
            if (m_at >= m_text.size()) {
                return Fail(start, "well-formed XML: unclosed token");
            }
            if (m_text[m_at] == '>') {
                ++m_at;
                break;
            }
            if (m_text.substr(m_at, 2) == "/>") {
                m_at += 2;
                closed = true;
                break;
            }
            if (m_at == before) {
                return Fail(m_at, kInvalidToken); // attributes are set apart by blanks
            }
            const std::size_t at = m_at;
            const std::string_view attribute = Name();
            if (attribute.empty() || !ValidText(attribute)) {
                return Fail(at, kInvalidToken);
            }
            SkipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != '=') {
                return Fail(m_at, kInvalidToken);
            }
            ++m_at;
            SkipSpace();
            if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\'')) {
                return Fail(m_at, kInvalidToken);
            }
            const char quote = m_text[m_at++];
            // m_offsets alternates name and value, so steps of two visit the names. The new name
            // is added only afterwards and cannot match itself.
            for (std::size_t i = 0; i < m_offsets.size(); i += 2) {
                if (std::string_view(m_buffer.data() + m_offsets[i]) == attribute) {
                    return Fail(at, "well-formed XML: duplicate attribute");
                }
            }
            // Offsets and not pointers, because m_buffer may move as it grows.
            m_offsets.push_back(m_buffer.size());
            m_buffer.append(attribute);
            m_buffer += '\0';
            m_offsets.push_back(m_buffer.size());
            const std::size_t valueStart = m_buffer.size();
            // Most values are plain ASCII up to their quote: taken whole.
            const void* close = std::memchr(m_text.data() + m_at, quote, m_text.size() - m_at);
            // The first raw quote ends the value, as a quote inside it has to be a reference or of
            // the other kind. Tabs, line ends, references, '<' and non-ASCII bytes make a value
            // not plain and send it to the slow loop, which starts again from the unmoved m_at.
            if (close != nullptr) {
                const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(close) - m_text.data());
                bool plain = true;
                for (std::size_t i = m_at; i < end && plain; ++i) {
                    const auto c = static_cast<unsigned char>(m_text[i]);
                    plain = c >= 0x20 && c < 0x80 && c != '<' && c != '&';
                }
                if (plain) {
                    m_buffer.append(m_text.substr(m_at, end - m_at));
                    m_buffer += '\0';
                    m_at = end + 1;
                    continue;
                }
            }
            for (;;) {
                if (m_at >= m_text.size()) {
                    return Fail(start, "well-formed XML: unclosed token");
                }
                const char c = m_text[m_at];
                if (c == quote) {
                    ++m_at;
                    break;
                }
                if (c == '<') {
                    return Fail(m_at, kInvalidToken);
                }
                if (c == '&') {
                    if (!Reference(&m_buffer)) {
                        return false;
                    }
                    continue;
                }
                // For "\r\n" this skips the '\r' while c still holds it, so one blank is added
                // below and the '\n' is passed. References are appended unchanged, which is why
                // "&#10;" stays a line feed.
                if (c == '\r' && m_text.substr(m_at, 2) == "\r\n") {
                    ++m_at; // a line end is one blank
                }
                m_buffer += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
                ++m_at;
            }
            // Checked as a whole at the end, because the loop copies multi-byte characters one
            // byte at a time.
            if (!ValidText(std::string_view(m_buffer).substr(valueStart))) {
                return Fail(at, kInvalidToken);
            }
            m_buffer += '\0';
        }
        m_pointers.clear();
        // The buffer no longer grows from here on, so pointers into it hold until the next start
        // tag clears it. A handler must copy what it wants to keep.
        for (const std::size_t offset : m_offsets) {
            m_pointers.push_back(m_buffer.data() + offset);
        }
        m_pointers.push_back(nullptr);
        m_handler.StartElement(start, name, m_pointers.data());
        // An empty element reports its end at the same offset and is not pushed. A root such as
        // "<a/>" thus leaves m_open empty and ends Content.
        if (closed) {
            m_handler.EndElement(start);
        } else {
            m_open.push_back(name);
        }
        return true;
    }

    // Needs an open element, which Content checks first, as back() on an empty m_open is
    // undefined. Blanks may follow the name but not precede it.
    bool EndTag()
    {
        const std::size_t start = m_at;
        m_at += 2;
        const std::size_t nameAt = m_at;
        const std::string_view name = Name();
        SkipSpace();
        if (name.empty() || m_at >= m_text.size() || m_text[m_at] != '>') {
            return Fail(nameAt, kInvalidToken);
        }
        if (m_open.back() != name) {
            return Fail(nameAt, "well-formed XML: mismatched tag");
        }
        ++m_at;
        m_open.pop_back();
        m_handler.EndElement(start);
        return true;
    }

    // The root element and everything in it, one tag at a time (no recursion:
    // any depth nests only in m_open).
    bool Content()
    {
        // Misc has consumed comments and instructions, so such a start is no root. Inside the loop
        // a non-element would leave m_open empty and pass for a finished document.
        const std::string_view first = m_text.substr(m_at, 2);
        if (first == "</" || first == "<!" || first == "<?") {
            return Fail(m_at, kInvalidToken); // no root element
        }
        do {
            // Asked before each step, so nothing more is read once the handler has a fault.
            if (m_handler.Stopped()) {
                return true;
            }
            if (m_at >= m_text.size()) {
                return Fail(m_text.size(), "well-formed XML: no element found");
            }
            if (m_text[m_at] != '<') {
                if (!Text()) {
                    return false;
                }
                continue;
            }
            // "<!--" and "<![CDATA[" are tried before the bare "<!", which would match both of
            // them.
            const std::string_view rest = m_text.substr(m_at);
            bool ok = true;
            if (rest.substr(0, 2) == "</") {
                ok = !m_open.empty() ? EndTag() : Fail(m_at, kInvalidToken);
            } else if (rest.substr(0, 4) == "<!--") {
                ok = Comment();
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                // References mean nothing in CDATA, so the section is searched for its end and
                // checked as plain characters.
                const std::size_t end = Find("]]>", m_at + 9);
                if (end == std::string_view::npos) {
                    return Fail(m_at, "well-formed XML: unclosed CDATA section");
                }
                if (!ValidText(m_text.substr(m_at + 9, end - m_at - 9))) {
                    return Fail(m_at, kInvalidToken);
                }
                m_at = end + 3;
            } else if (rest.substr(0, 2) == "<?") {
                ok = Instruction();
            } else if (rest.substr(0, 2) == "<!") {
                ok = Fail(m_at, kInvalidToken);
            } else {
                ok = StartTag();
            }
            if (!ok) {
                return false;
            }
        } while (!m_open.empty());
        return true;
    }

    std::string_view m_text;
    XmlHandler& m_handler;
    XmlFault& m_fault;
    std::size_t m_at = 0;
    bool m_failed = false;
    // Names of the elements not yet closed, innermost last, as views into m_text.
    std::vector<std::string_view> m_open;
    std::string m_buffer;               // the current tag's names and values
    std::vector<std::size_t> m_offsets; // where each starts in m_buffer
    // Name and value pointers into m_buffer with a closing null, rebuilt for each start tag.
    std::vector<const char*> m_pointers;
};

} // namespace

// fault is written only on failure. The handler may by then have received many elements, so what
// it gathered counts only after a true result.
bool ScanXml(std::string_view text, XmlHandler& handler, XmlFault& fault)
{
    return Scanner(text, handler, fault).Run();
}

std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset)
{
    // An offset past the end is taken as the end itself.
    offset = offset < text.size() ? offset : text.size();
    if (offset == 0) {
        return {1, 1};
    }
    std::size_t line = 1;
    std::size_t lineStart = 0;
    const char* p = text.data();
    const char* const end = p + offset;
    while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++line;
        p = static_cast<const char*>(nl) + 1;
        lineStart = static_cast<std::size_t>(p - text.data());
    }
    return {line, offset - lineStart + 1};
}

} // namespace tavrel::ipc2581
