#include "table/refdes_order.h"

#include "base/text_helpers.h"

#include <charconv>
#include <limits>

namespace tavrel {
namespace {

// The digit text as the nearest double. Up to 19 digits fit an unsigned 64-bit
// integer, whose conversion rounds once; longer texts go through from_chars, which
// also rounds once, so every length gets the correctly rounded value.
double DigitValue(std::string_view digits)
{
    if (digits.size() <= 19) {
        std::uint64_t v = 0;
        for (const char c : digits) {
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return static_cast<double>(v);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<double>::infinity();
    }
    return value;
}

} // namespace

RefDesKey MakeRefDesKey(std::string_view refDes)
{
    RefDesKey key;
    key.letters.reserve(refDes.size());
    std::string digits;
    for (const char c : refDes) {
        if (IsAsciiDigit(c)) {
            digits.push_back(c);
        } else {
            key.letters.push_back(c);
        }
    }
    key.value = DigitValue(digits);
    for (std::size_t i = 0; i < 8; ++i) {
        key.head = key.head << 8 | (i < key.letters.size() ? static_cast<unsigned char>(key.letters[i]) : 0u);
    }
    return key;
}

int RefDesKeyOrderOfEqualHeads(const RefDesKey& a, const RefDesKey& b)
{
    // std::string::compare goes through char_traits<char>::compare, which compares
    // as unsigned char.
    const int byLetters = a.letters.compare(b.letters);
    if (byLetters != 0) {
        return byLetters;
    }
    return (a.value > b.value) - (a.value < b.value);
}

std::int16_t CompareRefDes(std::string_view t1, std::string_view t2)
{
    return RefDesKeyAfter(MakeRefDesKey(t1), MakeRefDesKey(t2)) ? 1 : -1;
}

} // namespace tavrel
