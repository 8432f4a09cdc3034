#pragma once
// The KiCad reader's byte scans, each with its vector (SSE2) and its scalar
// variant side by side; both give the same answer. The scalar ones build
// where SSE2 is missing and wherever TAVREL_SCALAR_SCAN is defined (the CMake
// option of that name), which CI builds and tests so that they stay right.
// Why the vector forms: docs/performance.md, the lexer's table of changes
// (atom ends sixteen bytes at a time: 202 k branch misses down to 48 k;
// skipped lists from one 16-byte mask: 12.1 M instructions down to 9.8 M;
// 32- and 64-byte steps tried and dropped).

#include <bit>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__) && !defined(TAVREL_SCALAR_SCAN)
#define TAVREL_SCAN_SSE2 1
#include <emmintrin.h>
#else
#define TAVREL_SCAN_SSE2 0
#endif

namespace tavrel::kicad {

/// The first position from pos on that holds one of the four bytes, else n.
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

/// Bit i set where data[i] is one of the four bytes, for the 16 bytes at data.
inline unsigned Mask16(const char* data, char a, char b, char c, char d)
{
#if TAVREL_SCAN_SSE2
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(a)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(b))),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(d))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const char x = data[i];
        mask |= (x == a || x == b || x == c || x == d) ? 1u << i : 0u;
    }
    return mask;
#endif
}

/// Where the string whose contents start at pos ends, its closing quote
/// within `blocks` sixteen-byte blocks and the text: else (an escape or a
/// line end first, or a longer string) npos, and the token reading reads it.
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

} // namespace tavrel::kicad
