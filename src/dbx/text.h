#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tavrel {

// A record text field: its bytes up to the first NUL (or all of them), without
// leading and trailing spaces. Only code 32 is a space here; tabs stay.
std::string TrimAtNul(std::string_view text);

// The same text as TrimAtNul gives, as a view into text: for comparisons that
// run per pad or per item and need no copy.
std::string_view TrimAtNulView(std::string_view text);

// Whether TrimAtNul(text), its ASCII letters upper-cased (no other byte
// changes), equals upperText. Builds no string.
bool EqualsTrimmedUpper(std::string_view text, std::string_view upperText);

// The same for a fixed-size record field, which may hold no NUL at all.
template <std::size_t N>
std::string TrimAtNul(const char (&field)[N])
{
    return TrimAtNul(std::string_view(field, N));
}

// The same for a fixed-size record field.
template <std::size_t N>
bool EqualsTrimmedUpper(const char (&field)[N], std::string_view upperText)
{
    return EqualsTrimmedUpper(std::string_view(field, N), upperText);
}

// Stores text into a fixed record field: cut to the field, NUL-padded.
template <std::size_t N>
void StoreField(char (&field)[N], std::string_view text)
{
    const std::size_t n = text.size() < N ? text.size() : N;
    if (n != 0) {
        std::memcpy(field, text.data(), n);
    }
    std::memset(field + n, 0, N - n);
}

} // namespace tavrel
