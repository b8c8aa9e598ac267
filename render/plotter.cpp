/*
 * Lines are stepped in fixed point and reach the picture's memory through one bounds-checked
 * blend, which also widens the touched bounds. Bands of one picture share its memory but each
 * keeps its own bounds. Pixels are taken as four bytes, premultiplied.
 */
#include "render/plotter.h"

#include "render/pixelblend.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>

Plotter::Plotter(QImage &picture)
    : Plotter(picture, 0, picture.height())
{}

// `rowCount` is worked out from `firstRow`, so the members must stay declared in that order. A
// band wholly outside the picture gets no rows.
Plotter::Plotter(QImage &picture, int fromRow, int endRow)
    : bits(picture.bits())
    , stride(picture.bytesPerLine())
    , width(picture.width())
    , firstRow(std::max(fromRow, 0))
    , rowCount(std::max(std::min(endRow, picture.height()) - firstRow, 0))
{}

void Plotter::line(QPoint from, QPoint to, uint colour)
{
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0)
        return;
    // Fixed point, 16 bits of fraction: no division or rounding per pixel. (Multiplied, not
    // shifted: points may lie left of or above the picture.)
    constexpr int64_t one = 1 << 16;
    const int64_t stepX = int64_t(dx) * one / steps;
    const int64_t stepY = int64_t(dy) * one / steps;
    // Starting half a pixel in makes the shift below round to the nearest pixel: from (0,0) to
    // (4,2) plots (1,1), (2,1), (3,2), (4,2).
    int64_t x = int64_t(from.x()) * one + one / 2;
    int64_t y = int64_t(from.y()) * one + one / 2;
    for (int i = 0; i < steps; ++i) {
        x += stepX;
        y += stepY;
        plot(int(x >> 16), int(y >> 16), colour);
    }
}

void Plotter::wideLine(QPoint from, QPoint to, uint colour, int width)
{
    const QPoint across = std::abs(to.x() - from.x()) >= std::abs(to.y() - from.y()) ? QPoint(0, 1)
                                                                                     : QPoint(1, 0);
    for (int copy = 0; copy < width; ++copy)
        line(from + copy * across, to + copy * across, colour);
}

void Plotter::plot(int x, int y, uint colour)
{
    // A negative offset turns into a huge unsigned number, so one comparison checks both ends.
    if (uint(x) >= uint(width) || uint(y - firstRow) >= uint(rowCount))
        return;
    uint &pixel = reinterpret_cast<uint *>(bits + y * stride)[x];
    // An opaque pixel scales the colour by 0 and stays as it is, yet still counts as touched.
    pixel += pixelblend::byteMul(colour, 255 - qAlpha(pixel));
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
}

void Plotter::clear(const QRect &area)
{
    // Outside the rows this is empty, with bottom above top, and the loop never runs.
    const QRect cleared = area & rows();
    for (int y = cleared.top(); y <= cleared.bottom(); ++y)
        std::memset(bits + y * stride + qsizetype(cleared.left()) * 4, 0,
                    size_t(cleared.width()) * 4);
}

QRect Plotter::touched() const
{
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
