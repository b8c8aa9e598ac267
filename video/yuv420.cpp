#include "video/yuv420.h"

#include <QImage>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Weights in units of 2^-15, rounded so that each difference's weights sum to zero (grey
// stays grey) and luma's to 219/255 (white is 235).
constexpr int shift = 15;
constexpr int yR = 8414, yG = 16519, yB = 3208;
constexpr int uR = -4857, uG = -9535, uB = 14392;
constexpr int vR = 14392, vG = -12051, vB = -2341;
// What is added before shifting: the rounding, and for a difference of four pixels' sums a
// whole 128 too, so that the shift rounds a positive number.
constexpr int lumaBias = (16 << shift) + (1 << (shift - 1));
constexpr int sumShift = shift + 2;
constexpr int differenceBias = (128 << sumShift) + (1 << (sumShift - 1));

inline uchar luma(QRgb pixel)
{
    return uchar((yR * qRed(pixel) + yG * qGreen(pixel) + yB * qBlue(pixel) + lumaBias) >> shift);
}

inline uchar difference(int wR, int wG, int wB, int red, int green, int blue)
{
    return uchar((wR * red + wG * green + wB * blue + differenceBias) >> sumShift);
}

} // namespace

void yuv420::rowPairPortable(const QRgb *top, const QRgb *bottom, int from, int to,
                             const RowPair &out)
{
    for (int x = from; x < to; x += 2) {
        const bool pair = x + 1 < to;
        const QRgb a = top[x], b = pair ? top[x + 1] : a;
        const QRgb c = bottom[x], d = pair ? bottom[x + 1] : c;
        out.lumaTop[x] = luma(a);
        out.lumaBottom[x] = luma(c);
        if (pair) {
            out.lumaTop[x + 1] = luma(b);
            out.lumaBottom[x + 1] = luma(d);
        }
        const int red = qRed(a) + qRed(b) + qRed(c) + qRed(d);
        const int green = qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d);
        const int blue = qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d);
        out.blue[x / 2] = difference(uR, uG, uB, red, green, blue);
        out.red[x / 2] = difference(vR, vG, vB, red, green, blue);
    }
}

#ifdef __SSE2__
namespace {

// Per pixel of two, channels in memory order (blue, green, red, alpha), as 16-bit lanes.
inline __m128i weights(int wB, int wG, int wR)
{
    return _mm_set_epi16(0, short(wR), short(wG), short(wB), 0, short(wR), short(wG), short(wB));
}

// Four pixels' weighted sums from two registers of two pixels' 16-bit channels each.
inline __m128i weighted(__m128i firstTwo, __m128i lastTwo, __m128i w)
{
    // Each pixel gives two partial sums (blue and green, red and alpha): added in pairs.
    const __m128 first = _mm_castsi128_ps(_mm_madd_epi16(firstTwo, w));
    const __m128 last = _mm_castsi128_ps(_mm_madd_epi16(lastTwo, w));
    const __m128i evens = _mm_castps_si128(_mm_shuffle_ps(first, last, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odds = _mm_castps_si128(_mm_shuffle_ps(first, last, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(evens, odds);
}

// Sixteen pixels' luma, and the channels of each pair of them summed (eight pairs, 16-bit).
struct Sixteen
{
    __m128i luma;
    __m128i pairs[4];
};

inline Sixteen readSixteen(const QRgb *row, __m128i wLuma)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(lumaBias);
    __m128i sums[4];
    Sixteen out;
    for (int i = 0; i < 4; ++i) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * i));
        const __m128i low = _mm_unpacklo_epi8(four, zero);
        const __m128i high = _mm_unpackhi_epi8(four, zero);
        sums[i] = _mm_srai_epi32(_mm_add_epi32(weighted(low, high, wLuma), bias), shift);
        // Pixels 0 + 1 and 2 + 3, each in the low half of a register, then side by side.
        const __m128i lowPair = _mm_add_epi16(low, _mm_srli_si128(low, 8));
        const __m128i highPair = _mm_add_epi16(high, _mm_srli_si128(high, 8));
        out.pairs[i] = _mm_unpacklo_epi64(lowPair, highPair);
    }
    out.luma = _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]),
                                _mm_packs_epi32(sums[2], sums[3]));
    return out;
}

// Eight colour differences from the channel sums of eight 2 x 2 blocks.
inline __m128i differences(const __m128i blocks[4], __m128i w)
{
    const __m128i bias = _mm_set1_epi32(differenceBias);
    __m128i values[2];
    for (int i = 0; i < 2; ++i) {
        const __m128i sum = weighted(blocks[2 * i], blocks[2 * i + 1], w);
        values[i] = _mm_srai_epi32(_mm_add_epi32(sum, bias), sumShift);
    }
    const __m128i words = _mm_packs_epi32(values[0], values[1]);
    return _mm_packus_epi16(words, words);
}

} // namespace

int yuv420::rowPairSse2(const QRgb *top, const QRgb *bottom, int count, const RowPair &out)
{
    const __m128i wLuma = weights(yB, yG, yR);
    const __m128i wBlue = weights(uB, uG, uR);
    const __m128i wRed = weights(vB, vG, vR);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const Sixteen upper = readSixteen(top + x, wLuma);
        const Sixteen lower = readSixteen(bottom + x, wLuma);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out.lumaTop + x), upper.luma);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out.lumaBottom + x), lower.luma);
        __m128i blocks[4];
        for (int i = 0; i < 4; ++i)
            blocks[i] = _mm_add_epi16(upper.pairs[i], lower.pairs[i]);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out.blue + x / 2), differences(blocks, wBlue));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out.red + x / 2), differences(blocks, wRed));
    }
    return x;
}
#endif

void yuv420::fromRgb32(const QImage &frame, uchar *out)
{
    const int width = frame.width();
    const int height = frame.height();
    const int halfWidth = (width + 1) / 2;
    RowPair rows{out, out + width, out + qsizetype(width) * height, nullptr};
    rows.red = rows.blue + qsizetype(halfWidth) * ((height + 1) / 2);
    for (int y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        const auto *top = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        const auto *bottom = pair ? reinterpret_cast<const QRgb *>(frame.constScanLine(y + 1))
                                  : top;
        if (!pair)
            rows.lumaBottom = rows.lumaTop; // the same row, written twice
        int done = 0;
#ifdef __SSE2__
        done = rowPairSse2(top, bottom, width, rows);
#endif
        rowPairPortable(top, bottom, done, width, rows);
        rows.lumaTop += 2 * width;
        rows.lumaBottom += 2 * width;
        rows.blue += halfWidth;
        rows.red += halfWidth;
    }
}
