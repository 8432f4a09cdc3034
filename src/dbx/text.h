#pragma once

#include "dbx/records.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavrel {

// A record text field: its bytes up to the first NUL (or all of them), without
// leading and trailing spaces. Only code 32 is a space here; tabs stay.
std::string TrimAtNul(std::string_view text);

// A record text as the core keeps it: TrimAtNul's text, in UTF-8 whatever the
// library's encoding. The one place where the core reads a record's text for
// the user (the table, the outputs, the design path, the status lines).
std::string RecordText(std::string_view field, RecordEncoding encoding);

template <std::size_t N>
std::string RecordText(const char (&field)[N], RecordEncoding encoding)
{
    return RecordText(std::string_view(field, N), encoding);
}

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

// A text sought in record fields as EqualsTrimmedUpper seeks it, made once
// where it is sought (the walk asks per pad and per outline line). Most fields
// differ from it within their first eight bytes, and a field that starts with
// no space lines up with it as it is: those bytes are compared in one step,
// a letter's case bit left out, and a sought text of eight bytes or fewer that
// the field's NUL ends is settled there too.
class SoughtUpperText {
public:
    constexpr explicit SoughtUpperText(std::string_view upperText) : m_text(upperText)
    {
        bool canMatch = upperText.empty() || upperText.back() != ' ';
        for (std::size_t i = 0; i < upperText.size(); ++i) {
            const char c = upperText[i];
            canMatch = canMatch && c != '\0' && !(c >= 'a' && c <= 'z');
            if (i < 8) {
                const int shift = std::endian::native == std::endian::little ? 8 * static_cast<int>(i)
                                                                             : 8 * (7 - static_cast<int>(i));
                const std::uint64_t compared = c >= 'A' && c <= 'Z' ? 0xDF : 0xFF;
                m_want |= std::uint64_t{static_cast<unsigned char>(c)} << shift;
                m_mask |= compared << shift;
            }
        }
        m_settledAtNul = canMatch && upperText.size() <= 8;
    }

    template <std::size_t N>
    bool MatchedBy(const char (&field)[N]) const
    {
        if constexpr (N > 8) {
            if (field[0] != ' ') {
                std::uint64_t bytes = 0;
                std::memcpy(&bytes, field, sizeof bytes);
                if (((bytes ^ m_want) & m_mask) != 0) {
                    return false;
                }
                if (m_settledAtNul && field[m_text.size()] == '\0') {
                    return true;
                }
            }
        }
        return EqualsTrimmedUpper(std::string_view(field, N), m_text);
    }

private:
    std::string_view m_text;
    std::uint64_t m_want = 0; // the first eight bytes sought, zeros after the text
    std::uint64_t m_mask = 0; // the bits of them compared
    bool m_settledAtNul = false;
};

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
