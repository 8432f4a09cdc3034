#pragma once
// Small text helpers that several layers share. ASCII only on purpose: design
// texts are compared and folded byte by byte, whatever the locale says.

#include <string>
#include <string_view>

namespace tavrel {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for a non-empty text of ASCII digits only.
constexpr bool IsAllAsciiDigits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!IsAsciiDigit(c)) {
            return false;
        }
    }
    return true;
}

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A text as a message quotes it: in double quotes with JSON escapes for quotes,
// backslashes and control bytes; a text over 40 bytes is cut at a character
// boundary and followed by "...".
std::string QuotedForMessage(std::string_view text);

} // namespace tavrel
