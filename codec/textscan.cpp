/*
 * Finds the first of three UTF-16 values in a range, comparing eight units per SSE2 step where
 * available.
 */
#include "codec/textscan.h"

#include <QtAlgorithms>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

const char16_t *findFirstOf(const char16_t *p, const char16_t *end, char16_t a, char16_t b,
                            char16_t c)
{
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    const __m128i vc = _mm_set1_epi16(short(c));
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)),
                                          _mm_cmpeq_epi16(v, vc));
        // The mask holds two bits per 16-bit unit, so half the trailing-zero count is the index:
        // mask 0x0030 gives 4, unit 2.
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return p + qCountTrailingZeroBits(uint(mask)) / 2;
    }
#endif
    // Scans the tail shorter than eight units, or the whole range without SSE2; with no match, p
    // ends at end.
    while (p < end && *p != a && *p != b && *p != c)
        ++p;
    return p;
}
