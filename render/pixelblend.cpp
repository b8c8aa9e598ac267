#include "render/pixelblend.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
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
#endif

} // namespace pixelblend
