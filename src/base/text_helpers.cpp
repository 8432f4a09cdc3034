/*
 * Shortens a text first and escapes it afterwards, so the limit counts input bytes and the result
 * can be longer.
 */
#include "base/text_helpers.h"

#include <cstdio>

namespace tavrel {

std::string QuotedForMessage(std::string_view text)
{
    constexpr std::size_t kMaxShown = 40;
    const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    bool cut = false;
    if (text.size() > kMaxShown) {
        std::size_t n = kMaxShown;
        // text[n] is the first byte dropped: a two-byte character at 39 and 40 moves n back to 39
        // and goes whole.
        while (n > 0 && isContinuation(text[n])) {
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

} // namespace tavrel
