// Windows-1252, where the system has no code page of its own.
#include "base/code_page.h"

namespace tavrel {
namespace {

// The characters that Windows-1252 puts at 0x80..0x9F, by code; 0 where it has none.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 98..9F
};

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

} // namespace

std::string Utf8FromCodePage(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
            continue;
        }
        char32_t code = byte;
        if (byte < 0xA0) {
            code = kHighControls[byte - 0x80] != 0 ? kHighControls[byte - 0x80] : char32_t{0xFFFD};
        }
        AppendUtf8(out, code); // all below U+10000
    }
    return out;
}

char CodePageByte(char32_t c)
{
    if (c >= 0xA0 && c <= 0xFF) {
        return static_cast<char>(static_cast<unsigned char>(c));
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

} // namespace tavrel
