#include "render/pixelblend.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef PIXELBLEND_AVX2
#include <immintrin.h>
#endif

namespace pixelblend {

void blendFigureRowPortable(uint *out, const uchar *coverage, const uint *overlay, int count,
                            uint colour)
{
    for (int x = 0; x < count; ++x)
        out[x] = over(overlay[x], over(byteMul(colour, coverage[x]), out[x]));
}

#ifdef __SSE2__
namespace {

// byteMul of four pixels by four factors, each given as 16-bit lanes four times over:
// factors of pixels 0 and 1 in `low`, of pixels 2 and 3 in `high`.
inline __m128i byteMul4(__m128i pixels, __m128i low, __m128i high)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const auto divide = [&half](__m128i t) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    const __m128i first = divide(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), low));
    const __m128i second = divide(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), high));
    return _mm_packus_epi16(first, second);
}

// byteMul of four pixels by four factors from 0 to 255, one in each 32-bit lane.
inline __m128i byteMul4(__m128i pixels, __m128i factors)
{
    const __m128i narrow = _mm_packs_epi32(factors, factors);
    const __m128i doubled = _mm_unpacklo_epi16(narrow, narrow);
    return byteMul4(pixels, _mm_unpacklo_epi32(doubled, doubled),
                    _mm_unpackhi_epi32(doubled, doubled));
}

// Four source pixels over four destination pixels: source-over, as the raster engine blends.
inline __m128i over4(__m128i source, __m128i destination)
{
    const __m128i rest = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(source, 24));
    return _mm_add_epi8(source, byteMul4(destination, rest));
}

} // namespace

int blendFigureRowSse2(uint *out, const uchar *coverage, const uint *overlay, int count,
                       uint colour)
{
    const __m128i colours = _mm_set1_epi32(int(colour));
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(overlay + x));
        auto *destination = reinterpret_cast<__m128i *>(out + x);
        // Opaque parts of the overlay hide all beneath; clear corners around the figure leave
        // the canvas as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(four, 24), opaque)) == 0xffff) {
            _mm_storeu_si128(destination, four);
            continue;
        }
        int covered;
        std::memcpy(&covered, coverage + x, 4);
        const bool overlayClear = _mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) == 0xffff;
        if (covered == 0 && overlayClear)
            continue;
        __m128i pixels = covered == -1 ? colours : _mm_loadu_si128(destination);
        if (covered != 0 && covered != -1) {
            const __m128i shares = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(covered),
                                                                        zero),
                                                      zero);
            pixels = over4(byteMul4(colours, shares), pixels);
        }
        if (!overlayClear)
            pixels = over4(four, pixels);
        _mm_storeu_si128(destination, pixels);
    }
    return x;
}

#ifdef PIXELBLEND_AVX2
namespace {

const bool processorHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// t / 255 in each 16-bit lane, rounded as byteMul rounds.
__attribute__((target("avx2"))) inline __m256i divideBy255(__m256i t)
{
    const __m256i half = _mm256_set1_epi16(0x80);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half),
                             8);
}

// What byteMul4 and over4 do, on eight pixels: within each half of the register the same
// lanes, so the same rounding to the bit.
__attribute__((target("avx2"))) inline __m256i byteMul8(__m256i pixels, __m256i low, __m256i high)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first = _mm256_mullo_epi16(_mm256_unpacklo_epi8(pixels, zero), low);
    const __m256i second = _mm256_mullo_epi16(_mm256_unpackhi_epi8(pixels, zero), high);
    return _mm256_packus_epi16(divideBy255(first), divideBy255(second));
}

// Factors from 0 to 255, one in the low byte of each 32-bit lane, spread over the 16-bit
// lanes of the pixels they scale once unpacked.
__attribute__((target("avx2"))) inline __m256i byteMul8(__m256i pixels, __m256i factors)
{
    const __m256i low = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0,
                                         -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
    const __m256i high = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12,
                                          -1, 8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1,
                                          12, -1);
    return byteMul8(pixels, _mm256_shuffle_epi8(factors, low), _mm256_shuffle_epi8(factors, high));
}

__attribute__((target("avx2"))) inline __m256i over8(__m256i source, __m256i destination)
{
    const __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
    return _mm256_add_epi8(source, byteMul8(destination, rest));
}

} // namespace

bool hasAvx2()
{
    return processorHasAvx2;
}

__attribute__((target("avx2"))) int blendFigureRowAvx2(uint *out, const uchar *coverage,
                                                       const uint *overlay, int count, uint colour)
{
    const __m256i colours = _mm256_set1_epi32(int(colour));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(255);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(overlay + x));
        auto *destination = reinterpret_cast<__m256i *>(out + x);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(eight, 24), opaque)) == -1) {
            _mm256_storeu_si256(destination, eight);
            continue;
        }
        uint64_t covered;
        std::memcpy(&covered, coverage + x, 8);
        const bool overlayClear = _mm256_movemask_epi8(_mm256_cmpeq_epi32(eight, zero)) == -1;
        if (covered == 0 && overlayClear)
            continue;
        __m256i pixels = covered == ~uint64_t(0) ? colours : _mm256_loadu_si256(destination);
        if (covered != 0 && covered != ~uint64_t(0)) {
            const __m256i shares = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(qint64(covered)));
            pixels = over8(byteMul8(colours, shares), pixels);
        }
        if (!overlayClear)
            pixels = over8(eight, pixels);
        _mm256_storeu_si256(destination, pixels);
    }
    return x;
}
#endif

int blendFigureRowVector(uint *out, const uchar *coverage, const uint *overlay, int count,
                         uint colour)
{
    int done = 0;
#ifdef PIXELBLEND_AVX2
    if (processorHasAvx2)
        done = blendFigureRowAvx2(out, coverage, overlay, count, colour);
#endif
    if (count - done >= 4)
        done += blendFigureRowSse2(out + done, coverage + done, overlay + done, count - done,
                                   colour);
    return done;
}
#endif

} // namespace pixelblend
