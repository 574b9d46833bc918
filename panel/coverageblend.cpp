/*
 * Blends an opaque colour into rows of 32-bit pixels by 8-bit coverage, with up to three builds
 * that must give identical results: a scalar loop, an SSE2 step of four pixels and an AVX2 step of
 * eight. The AVX2 step is compiled for its target but offered only when the processor reports
 * AVX2. Each vector step widens channels to 16-bit lanes, multiplies, divides by 255 with the
 * scalar rounding and packs back. A row's leftover pixels fall to narrower steps and finally to
 * the scalar loop.
 */
#include "panel/coverageblend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define VTX_COVERAGE_BLEND_AVX2 1
#endif

namespace CoverageBlend {

namespace {

// Every colour channel times a coverage, divided by 255 with Qt's rounding (Qt's BYTE_MUL).
inline std::uint32_t channelsTimes(std::uint32_t pixel, std::uint32_t coverage)
{
    constexpr std::uint64_t Mask = 0x00ff00ff00ff00ffULL;
    // OR-ing the pixel with itself shifted by 24 puts channel bytes 0 and 2 in lanes 0 and 1 and
    // bytes 1 and 3 in lanes 2 and 3; the mask clears the rest. A product is at most 255 × 255 =
    // 65025, so it stays in its 16-bit lane.
    std::uint64_t t = ((std::uint64_t(pixel) | (std::uint64_t(pixel) << 24)) & Mask) * coverage;
    // Rounded division as (t + t/256 + 128) / 256. For channel 255 and coverage 128, t = 32640
    // gives (32640 + 127 + 128) >> 8 = 128. The return folds lanes 2 and 3 back to bytes 1 and 3.
    t = ((t + ((t >> 8) & Mask) + 0x0080008000800080ULL) >> 8) & Mask;
    return std::uint32_t(t) | std::uint32_t(t >> 24);
}

inline void plainRow(std::uint32_t *pixels, const std::uint8_t *coverage, int count,
                     std::uint32_t colour)
{
    for (int i = 0; i < count; ++i) {
        // Coverage 0 would give back the pixel anyway, because channels times 255 come back exact;
        // the skip only saves work.
        if (coverage[i] != 0)
            pixels[i] = pixel(pixels[i], colour, coverage[i]);
    }
}

void plainArea(std::uint32_t *pixels, std::ptrdiff_t pixelStride, const std::uint8_t *coverage,
               std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t colour)
{
    for (int y = 0; y < rows; ++y)
        plainRow(pixels + y * pixelStride, coverage + y * coverageStride, width, colour);
}

#if defined(__SSE2__)
// Four pixels a step: each channel widened to 16 bits, two pixels to a register.
struct Sse2Four
{
    __m128i ink;

    // Two copies of the colour, one channel per 16-bit lane, matching the two pixels blendTwo
    // takes.
    explicit Sse2Four(std::uint32_t colour)
        : ink(_mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), _mm_setzero_si128()))
    {
    }

    static __m128i divideBy255(__m128i t)
    {
        // Same rounding as channelsTimes, per lane: products reach at most 65025 and the sum
        // before the shift at most 65407, so no lane overflows.
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
    }

    __m128i blendTwo(__m128i pixelsWide, __m128i coverageWide) const
    {
        const __m128i fromInk = divideBy255(_mm_mullo_epi16(ink, coverageWide));
        const __m128i kept = divideBy255(
            _mm_mullo_epi16(pixelsWide, _mm_sub_epi16(_mm_set1_epi16(255), coverageWide)));
        return _mm_add_epi16(fromInk, kept);
    }

    void blend(std::uint32_t *pixels, const std::uint8_t *coverage) const
    {
        std::uint32_t four;
        std::memcpy(&four, coverage, sizeof four);
        if (four == 0)
            return;
        const __m128i zero = _mm_setzero_si128();
        // Repeats each coverage byte four times (c0 c0 c0 c0 c1 …), so the widened halves line up
        // with the channels of pixels 0-1 and 2-3.
        __m128i spread = _mm_cvtsi32_si128(int(four));
        spread = _mm_unpacklo_epi8(spread, spread);
        spread = _mm_unpacklo_epi16(spread, spread); // each coverage byte on its pixel's channels
        const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
        const __m128i low =
            blendTwo(_mm_unpacklo_epi8(destination, zero), _mm_unpacklo_epi8(spread, zero));
        const __m128i high =
            blendTwo(_mm_unpackhi_epi8(destination, zero), _mm_unpackhi_epi8(spread, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), _mm_packus_epi16(low, high));
    }
};

void sse2Area(std::uint32_t *pixels, std::ptrdiff_t pixelStride, const std::uint8_t *coverage,
              std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t colour)
{
    const Sse2Four four(colour);
    for (int y = 0; y < rows; ++y) {
        std::uint32_t *row = pixels + y * pixelStride;
        const std::uint8_t *rowCoverage = coverage + y * coverageStride;
        int i = 0;
        for (; i + 4 <= width; i += 4)
            four.blend(row + i, rowCoverage + i);
        plainRow(row + i, rowCoverage + i, width - i, colour);
    }
}
#endif

#if defined(VTX_COVERAGE_BLEND_AVX2)
// Lets these functions use AVX2 without building the whole file for it; they are reached only
// through avx2Area, which available offers only after runsAvx2.
#define VTX_AVX2 __attribute__((target("avx2")))

VTX_AVX2 inline __m256i divideBy255(__m256i t)
{
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)),
        8);
}

// Four pixels, each channel widened to 16 bits.
VTX_AVX2 inline __m256i blendFour(__m256i ink, __m128i pixelsFour, __m128i coverageFour)
{
    const __m256i coverageWide = _mm256_cvtepu8_epi16(coverageFour);
    const __m256i fromInk = divideBy255(_mm256_mullo_epi16(ink, coverageWide));
    const __m256i kept =
        divideBy255(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(pixelsFour),
                                       _mm256_sub_epi16(_mm256_set1_epi16(255), coverageWide)));
    return _mm256_add_epi16(fromInk, kept);
}

VTX_AVX2 inline void blendEight(__m256i ink, std::uint32_t *pixels, const std::uint8_t *coverage)
{
    std::uint64_t eight;
    std::memcpy(&eight, coverage, sizeof eight);
    if (eight == 0)
        return;
    // After doubling, the 16-bit unpacks below give c0-c3 and c4-c7 four times each, one per
    // channel of pixels 0-3 and 4-7.
    __m128i spread = _mm_cvtsi64_si128(static_cast<long long>(eight));
    spread = _mm_unpacklo_epi8(spread, spread); // c0 c0 c1 c1 ... c7 c7
    const __m256i destination = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels));
    const __m256i low = blendFour(ink, _mm256_castsi256_si128(destination),
                                  _mm_unpacklo_epi16(spread, spread));
    const __m256i high = blendFour(ink, _mm256_extracti128_si256(destination, 1),
                                   _mm_unpackhi_epi16(spread, spread));
    // The pack works within 128-bit halves: pixels 0-1, 4-5, 2-3, 6-7; put them in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xd8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(pixels), packed);
}

// Eight pixels a step, four to a register: a glyph row of a terminal font (padded to eight
// pixels) in one step, with half the instructions of the four-pixel step.
VTX_AVX2 void avx2Area(std::uint32_t *pixels, std::ptrdiff_t pixelStride,
                       const std::uint8_t *coverage, std::ptrdiff_t coverageStride, int width,
                       int rows, std::uint32_t colour)
{
    const __m256i ink = _mm256_cvtepu8_epi16(_mm_set1_epi32(int(colour)));
    const Sse2Four four(colour);
    for (int y = 0; y < rows; ++y) {
        std::uint32_t *row = pixels + y * pixelStride;
        const std::uint8_t *rowCoverage = coverage + y * coverageStride;
        int i = 0;
        for (; i + 8 <= width; i += 8)
            blendEight(ink, row + i, rowCoverage + i);
        // At most one four-pixel step fits after the eight-pixel steps; fewer than four pixels
        // remain for the scalar loop.
        if (i + 4 <= width) {
            four.blend(row + i, rowCoverage + i);
            i += 4;
        }
        plainRow(row + i, rowCoverage + i, width - i, colour);
    }
}

bool runsAvx2()
{
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

std::uint32_t pixel(std::uint32_t pixel, std::uint32_t colour, std::uint32_t coverage)
{
    // Each channel's two terms add up to at most 255 (channel 255 times c gives exactly c), so the
    // sum never carries into the next channel.
    return channelsTimes(colour, coverage) + channelsTimes(pixel, 255 - coverage);
}

std::vector<Named> available()
{
    // Slowest first, because fastest takes the last entry; the plain entry keeps the list from
    // being empty.
    std::vector<Named> blenders{{"plain", &plainArea}};
#if defined(__SSE2__)
    blenders.push_back({"sse2", &sse2Area});
#endif
#if defined(VTX_COVERAGE_BLEND_AVX2)
    if (runsAvx2())
        blenders.push_back({"avx2", &avx2Area});
#endif
    return blenders;
}

AreaBlender fastest()
{
    // Chosen on the first call, once even with concurrent callers; later calls skip the processor
    // check.
    static const AreaBlender chosen = available().back().blend;
    return chosen;
}

} // namespace CoverageBlend
