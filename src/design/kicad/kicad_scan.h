#pragma once
// The KiCad reader's byte scans, each with its vector (SSE2) and its scalar
// variant side by side; both give the same answer, so the lexer and the
// grammar above them are the same code either way. The scalar ones build
// where SSE2 is missing and wherever TAVREL_SCALAR_SCAN is defined (the CMake
// option of that name), which CI builds and tests so that they stay right;
// they take eight bytes a step as words, so that the scalar reader runs the
// same fast paths and gains by them (docs/performance.md, the scanning
// header: 98 ms down to 71 ms).
// Each scan names the measurement in docs/performance.md that justifies its
// vector form (32- and 64-byte steps were tried there too, and dropped).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(TAVREL_SCALAR_SCAN)
#define TAVREL_SCAN_SSE2 1
#include <emmintrin.h>
#else
#define TAVREL_SCAN_SSE2 0
#endif

namespace tavrel::kicad {

// Eight bytes as one word, byte i in bits 8i to 8i+7 whatever the machine's
// byte order (a single load where it is little-endian), and tests of its
// bytes that leave the high bit of each byte that passes. No carry crosses a
// byte, so each answer is exact.
namespace words {
inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

inline std::uint64_t Load(const char* data)
{
    std::uint64_t word = 0;
    for (unsigned i = 0; i < 8; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
    }
    return word;
}
inline std::uint64_t Zero(std::uint64_t word) { return ~(((word & kLow7) + kLow7) | word) & kHigh; }
inline std::uint64_t Equal(std::uint64_t word, char c) { return Zero(word ^ (kOnes * static_cast<unsigned char>(c))); }
/// Bytes of at most `c` (below 0x80), unsigned.
inline std::uint64_t AtMost(std::uint64_t word, unsigned char c)
{
    return ~((word & kLow7) + kOnes * (0x7F - c)) & ~word & kHigh;
}
/// Lower-case letters, digits and '_' (bytes of 0x80 and up never).
inline std::uint64_t Keyword(std::uint64_t word)
{
    const std::uint64_t x = word & kLow7;
    const std::uint64_t atLeastA = x + kOnes * (0x80 - 'a');
    const std::uint64_t aboveZ = x + kOnes * (0x80 - 'z' - 1);
    const std::uint64_t atLeast0 = x + kOnes * (0x80 - '0');
    const std::uint64_t above9 = x + kOnes * (0x80 - '9' - 1);
    const std::uint64_t notUnderscore = (x ^ (kOnes * '_')) + kLow7; // high bit unless '_'
    return ((atLeastA & ~aboveZ) | (atLeast0 & ~above9) | ~notUnderscore) & ~word & kHigh;
}
/// Bit i set where byte i's high bit is, for a word of high bits alone.
inline unsigned Bits(std::uint64_t highs)
{
    return static_cast<unsigned>(((highs >> 7) * 0x0102040810204080ULL) >> 56);
}
} // namespace words

/// The first position from pos on that holds one of the four bytes, else n:
/// the ends of strings and the parentheses of skipped lists near the text's
/// end (docs/performance.md, before and after each optimisation: lists
/// skipped sixteen bytes at a time, with the head and blank steps of 775f7dd,
/// whole runs 1.10-1.16 s down to 0.79-0.81 s).
inline std::size_t FindAny(const char* data, std::size_t pos, std::size_t n, char a, char b, char c, char d)
{
#if TAVREL_SCAN_SSE2
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i vd = _mm_set1_epi8(d);
    while (pos + 16 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)),
                                          _mm_or_si128(_mm_cmpeq_epi8(chunk, vc), _mm_cmpeq_epi8(chunk, vd)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
        pos += 16;
    }
#endif
    while (pos < n) {
        const char x = data[pos];
        if (x == a || x == b || x == c || x == d) {
            return pos;
        }
        ++pos;
    }
    return n;
}

/// Bit i set where data[i] is one of the four bytes, for the 16 bytes at data:
/// a skipped list's parentheses counted a block at a time (docs/performance.md,
/// first pass: 12.1 M instructions down to 9.8 M; 64-byte masks tried, 15.7 M).
inline unsigned Mask16(const char* data, char a, char b, char c, char d)
{
#if TAVREL_SCAN_SSE2
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(a)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(b))),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(d))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
#else
    const auto hits = [&](std::uint64_t w) {
        return words::Bits(words::Equal(w, a) | words::Equal(w, b) | words::Equal(w, c) | words::Equal(w, d));
    };
    return hits(words::Load(data)) | hits(words::Load(data + 8)) << 8;
#endif
}

/// Where the string whose contents start at pos ends, its closing quote
/// within `blocks` sixteen-byte blocks and the text: else (an escape or a
/// line end first, or a longer string) npos, and the token reading reads it
/// (docs/performance.md, the sixth step: a plain string passed inside the
/// exact skip's block steps, 53.74 M instructions down to 53.23 M).
inline std::size_t PlainStringEnd(const char* data, std::size_t pos, std::size_t n, int blocks = 4)
{
    for (int block = 0; block < blocks && pos + 16 <= n; ++block, pos += 16) {
        const unsigned stops = Mask16(data + pos, '"', '\\', '\n', '\r');
        if (stops != 0) {
            const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(stops));
            return data[at] == '"' ? at : std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

/// Sixteen bytes held as one value (a register with SSE2): the bytes a list
/// head's guess expects (Lexer::HeadGuess).
#if TAVREL_SCAN_SSE2
using Block16 = __m128i;
inline Block16 ZeroBlock16() { return _mm_setzero_si128(); }
inline Block16 LoadBlock16(const char* data) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)); }
/// Bit i set where byte i of the two blocks is the same.
inline unsigned SameMask16(Block16 a, Block16 b)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}
#else
struct Block16 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};
inline Block16 ZeroBlock16() { return {}; }
inline Block16 LoadBlock16(const char* data) { return {words::Load(data), words::Load(data + 8)}; }
inline unsigned SameMask16(const Block16& a, const Block16& b)
{
    return words::Bits(words::Zero(a.low ^ b.low)) | words::Bits(words::Zero(a.high ^ b.high)) << 8;
}
#endif

/// Bit i set where data[i] is a keyword byte (a lower-case letter, a digit or
/// '_'), for the 16 bytes at data: a list head's keyword from one load
/// (docs/performance.md, the parser's own work: the head's indentation and
/// keyword each from one 16-byte load, 77.1 M instructions down to 72.1 M).
inline unsigned KeywordMask16(const char* data)
{
#if TAVREL_SCAN_SSE2
    // Signed compares: bytes of 0x80 and up are below every range.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
    const __m128i underscore = _mm_cmpeq_epi8(x, _mm_set1_epi8('_'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
#else
    return words::Bits(words::Keyword(words::Load(data))) | words::Bits(words::Keyword(words::Load(data + 8))) << 8;
#endif
}

/// Whether none of the `count` bytes at data (1 to 48; 16 readable from data
/// whatever the count) is a quote or below (line ends among them) or a
/// backslash: a superset of the bytes that end a string's plain run. For 16
/// and more, three overlapping loads that cover them; for fewer, one load and
/// a mask (docs/performance.md, the per-list work: a skipped one-string list
/// passed at a known length, 55.53 M instructions down to 54.83 M). Forced
/// inline: PassString's callers are large, and a call here costs the gain.
[[gnu::always_inline]] inline bool NoStringStop(const char* data, std::size_t count)
{
#if TAVREL_SCAN_SSE2
    const auto stops16 = [](const char* at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8('"')), x),
                            _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
    };
    if (count >= 16) {
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(stops16(data), stops16(data + (count - 16) / 2)), stops16(data + count - 16));
        return _mm_movemask_epi8(stops) == 0;
    }
    return (static_cast<unsigned>(_mm_movemask_epi8(stops16(data))) & ((1u << count) - 1)) == 0;
#else
    const auto stops = [](const char* at) {
        return words::AtMost(words::Load(at), '"') | words::Equal(words::Load(at), '\\');
    };
    if (count < 8) {
        return (words::Bits(stops(data)) & ((1u << count) - 1)) == 0;
    }
    // Words from the start, the last one ending at the last byte (overlapping).
    for (std::size_t i = 0; i + 8 <= count; i += 8) {
        if (stops(data + i) != 0) {
            return false;
        }
    }
    return stops(data + count - 8) == 0;
#endif
}

/// Bit i set where data[i] is a space or below, a parenthesis or a quote, for
/// the 16 bytes at data: every byte that may end an atom of a skipped one-line
/// list, and a few that do not (docs/performance.md, the per-list work: the
/// atom of a skipped one-line list ended from one mask, 54.83 M instructions
/// down to 54.73 M).
inline unsigned AtomStopMask16(const char* data)
{
#if TAVREL_SCAN_SSE2
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(' ')), x);
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('(')), _mm_cmpeq_epi8(x, _mm_set1_epi8(')'))),
                     _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, marks)));
#else
    const auto stops = [](std::uint64_t w) {
        return words::Bits(words::AtMost(w, ' ') | words::Equal(w, '(') | words::Equal(w, ')') | words::Equal(w, '"'));
    };
    return stops(words::Load(data)) | stops(words::Load(data + 8)) << 8;
#endif
}

/// The first position from pos on whose byte `ends` marks, else n. Every such
/// byte is a space or below, a parenthesis or `bar` (')' where bars are not
/// tokens); the vector variant finds those sixteen bytes at a time and the
/// table sorts out the few control bytes that are atom bytes
/// (docs/performance.md, first pass: atom ends sixteen bytes at a time, 202 k
/// branch misses down to 48 k).
[[gnu::always_inline]] inline std::size_t AtomEndFrom(const char* data, std::size_t pos, std::size_t n,
                                                      const bool* ends, [[maybe_unused]] char bar)
{
#if TAVREL_SCAN_SSE2
    const __m128i blankOrBelow = _mm_set1_epi8(' ');
    const __m128i open = _mm_set1_epi8('(');
    const __m128i close = _mm_set1_epi8(')');
    const __m128i bars = _mm_set1_epi8(bar);
    while (pos + 16 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, blankOrBelow), chunk);
        const __m128i parens = _mm_or_si128(_mm_cmpeq_epi8(chunk, open),
                                            _mm_or_si128(_mm_cmpeq_epi8(chunk, close), _mm_cmpeq_epi8(chunk, bars)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, parens)));
        while (mask != 0) {
            const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(mask));
            if (ends[static_cast<unsigned char>(data[at])]) {
                return at;
            }
            mask &= mask - 1;
        }
        pos += 16;
    }
#endif
    while (pos < n && !ends[static_cast<unsigned char>(data[pos])]) {
        ++pos;
    }
    return pos;
}

/// Whether the `size` bytes at `at` and at `from` are the same, both within
/// the text that ends at `end`. The texts are a few to some forty bytes: the
/// vector variant compares sixteen at a time inline where the text has room,
/// as memcmp with a length known only at run time costs a call and its
/// dispatch each time (docs/performance.md, the parser's own work: repeated
/// lists compared 16 bytes at a time inline, 182 ms down to 175 ms).
inline bool SameBytesWithin([[maybe_unused]] const char* end, const char* at, const char* from, std::size_t size)
{
#if TAVREL_SCAN_SSE2
    const std::size_t room = (size + 15) & ~std::size_t{15};
    if (static_cast<std::size_t>(end - at) >= room && static_cast<std::size_t>(end - from) >= room) {
        for (;;) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
            if (size <= 16) {
                const unsigned wanted = (1u << size) - 1;
                return (same & wanted) == wanted;
            }
            if (same != 0xFFFF) {
                return false;
            }
            at += 16;
            from += 16;
            size -= 16;
        }
    }
#endif
    return std::memcmp(at, from, size) == 0;
}

} // namespace tavrel::kicad
