#pragma once
// Natural ordering of reference designators: R2 before R10, U1A before U1B.
//
// A designator T splits into two parts, each keeping its characters in order:
//   letter part N: every byte of T that is not a decimal digit '0'..'9';
//   digit part  D: every digit, joined even where they stand apart (U1A2: N = UA, D = 12).
// The number V is the decimal value of D as a double (0 for no digits; leading zeros
// do not count; more than 2^53 is held by its nearest double). Keys compare by N
// first, as unsigned bytes (a text that begins another is the smaller), then by V.
//
// Texts arrive as UTF-8. No byte of a multi-byte sequence is an ASCII digit, so a
// byte-wise split gives the same parts as a character-wise one, and unsigned byte
// order of UTF-8 is code-point order.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

// The sort key of one designator, computed once per row so that ordering a large
// table does not split the same texts again on every comparison.
struct RefDesKey {
    std::string letters; // N
    double value = 0.0;  // V
    // N's first eight bytes, the first the highest, zeros past N's end: where
    // two heads differ they order the keys as N does, in one compare.
    std::uint64_t head = 0;
};

RefDesKey MakeRefDesKey(std::string_view refDes);

// RefDesKeyOrder for keys whose heads are the same: by all of N, then by V.
int RefDesKeyOrderOfEqualHeads(const RefDesKey& a, const RefDesKey& b);

// Above 0 when a row keyed `a` belongs after one keyed `b`, below 0 when
// before, 0 for equal keys. Inline for the sorts: most keys differ in their
// heads.
inline int RefDesKeyOrder(const RefDesKey& a, const RefDesKey& b)
{
    if (a.head != b.head) {
        return a.head < b.head ? -1 : 1;
    }
    if (a.letters.size() <= 8 && a.letters.size() == b.letters.size()) {
        return (a.value > b.value) - (a.value < b.value); // the heads hold all of N
    }
    return RefDesKeyOrderOfEqualHeads(a, b);
}

// True exactly when a row keyed `a` belongs after a row keyed `b`, i.e. when
// CompareRefDes would answer 1. Equal keys give false in both orders.
inline bool RefDesKeyAfter(const RefDesKey& a, const RefDesKey& b) { return RefDesKeyOrder(a, b) > 0; }

// 1 when t1 belongs after t2, else -1 (also for equal keys, in either order).
// Never 0.
std::int16_t CompareRefDes(std::string_view t1, std::string_view t2);

} // namespace tavrel
