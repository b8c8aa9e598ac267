#pragma once

#include <QRgb>
#include <QSize>
#include <QtGlobal>

class QImage;

// Frames turned into the planar 4:2:0 picture the encoder takes, before they are piped: the pipe
// then carries three eighths of the bytes, and the encoder has nothing left to convert.
namespace yuv420 {

// Bytes of a picture of `size`: a luma byte a pixel, then for each colour difference a byte for
// every 2 x 2 pixels (an odd side's last row or column counted as a pair).
inline qsizetype bytesFor(QSize size)
{
    const qsizetype halves = qsizetype((size.width() + 1) / 2) * ((size.height() + 1) / 2);
    return qsizetype(size.width()) * size.height() + 2 * halves;
}

// Writes an RGB32 frame into `out` (bytesFor its size), in studio range with the BT.601
// weights, which players assume for video that does not say otherwise; each colour difference
// is that of the 2 x 2 pixels' mean colour, an odd side's last pixels standing in twice.
void fromRgb32(const QImage &frame, uchar *out);

// Where one pair of rows goes: each row's luma, and their colour differences, from column 0.
struct RowPair
{
    uchar *lumaTop;
    uchar *lumaBottom;
    uchar *blue;
    uchar *red;
};
// Columns `from` (even) to `to` of a pair of rows. One function per code path; fromRgb32
// takes the fastest, which gives the same bytes.
void rowPairPortable(const QRgb *top, const QRgb *bottom, int from, int to, const RowPair &out);
#ifdef __SSE2__
// Sixteen columns at a time; returns how many it did, the rest left undone.
int rowPairSse2(const QRgb *top, const QRgb *bottom, int count, const RowPair &out);
#endif

} // namespace yuv420
