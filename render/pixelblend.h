#pragma once

#include <QRgb>

// Blending premultiplied ARGB pixels by hand, with the raster engine's own rounding, where
// drawing through a painter would cost more than the pixels themselves.
namespace pixelblend {

// Each channel of a premultiplied pixel times a / 255.
inline uint byteMul(uint pixel, uint a)
{
    uint redBlue = (pixel & 0xff00ff) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint alphaGreen = ((pixel >> 8) & 0xff00ff) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// Source over destination.
inline uint over(uint source, uint destination)
{
    return source + byteMul(destination, 255 - qAlpha(source));
}

// A row of a figure onto `out`: per pixel, the body's colour in the share `coverage` gives it,
// then the overlay over that. `colour` is opaque, as robots' bodies are: where it covers a
// pixel whole, it stands for what was there. One function per code path; blendFigureRow picks
// the fastest.
void blendFigureRowPortable(uint *out, const uchar *coverage, const uint *overlay, int count,
                            uint colour);
#ifdef __SSE2__
// Four pixels at a time; returns how many it did (a multiple of four), the rest left undone.
int blendFigureRowSse2(uint *out, const uchar *coverage, const uint *overlay, int count,
                       uint colour);
#if defined(__GNUC__) && defined(__x86_64__)
#define PIXELBLEND_AVX2 1
// Whether this processor runs blendFigureRowAvx2.
bool hasAvx2();
// Eight pixels at a time, as blendFigureRowSse2 four; only where hasAvx2().
int blendFigureRowAvx2(uint *out, const uchar *coverage, const uint *overlay, int count,
                       uint colour);
#endif
// The widest path this processor has, then four at a time; returns how many it did.
int blendFigureRowVector(uint *out, const uchar *coverage, const uint *overlay, int count,
                         uint colour);
#endif

inline void blendFigureRow(uint *out, const uchar *coverage, const uint *overlay, int count,
                           uint colour)
{
    int done = 0;
#ifdef __SSE2__
    done = blendFigureRowVector(out, coverage, overlay, count, colour);
#endif
    // Figures' rows are mostly whole blocks of four: no call for an empty rest.
    if (done < count)
        blendFigureRowPortable(out + done, coverage + done, overlay + done, count - done, colour);
}

} // namespace pixelblend
