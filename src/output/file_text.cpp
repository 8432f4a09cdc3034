#include "output/file_text.h"

#include "base/code_page.h"

#include <cstdint>

namespace tavrel {
namespace {

char ToCodePage(char32_t c)
{
    if (c >= 0x20 && c < 0x7F) {
        return static_cast<char>(c);
    }
    if (c < 0xA0) {
        return '?'; // C0, DEL and C1 controls
    }
    return CodePageByte(c);
}

// One UTF-8 sequence at text[i]: its code point and length, or length 0 when the
// bytes there are not valid UTF-8 (overlong forms and surrogates included).
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

Decoded DecodeAt(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return {};
    }
    if (i + length > text.size()) {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {code, length};
}

} // namespace

std::string ToFileText(std::string_view utf8)
{
    std::string out;
    AppendFileText(out, utf8);
    return out;
}

void AppendFileText(std::string& out, std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The common case: a run of printable ASCII, copied as it is.
        std::size_t end = i;
        while (end < utf8.size() && static_cast<std::uint8_t>(utf8[end]) >= 0x20 &&
               static_cast<std::uint8_t>(utf8[end]) < 0x7F) {
            ++end;
        }
        if (end > i) {
            out.append(utf8.substr(i, end - i));
            i = end;
            continue;
        }
        const Decoded d = DecodeAt(utf8, i);
        if (d.length == 0) {
            out.push_back('?');
            ++i;
        } else {
            out.push_back(ToCodePage(d.code));
            i += d.length;
        }
    }
}

} // namespace tavrel
