#include "render/tileblender.h"

#include "render/figureimages.h"
#include "render/pixelblend.h"
#include "render/worksharer.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cstring>

void TileBlender::setLayer(QImage *newLayer)
{
    layer = newLayer;
    queued.clear();
    tileColumns = (layer->width() + tileSize.width() - 1) / tileSize.width();
    const int tileRows = (layer->height() + tileSize.height() - 1) / tileSize.height();
    tiles.assign(size_t(tileColumns * tileRows), {});
    tileHolds.assign(tiles.size(), false);
}

void TileBlender::startFrame()
{
    std::fill(tileHolds.begin(), tileHolds.end(), false);
}

void TileBlender::blendQueued()
{
    // With nothing queued there may be no layer yet.
    if (queued.empty())
        return;
    blendQueuedInto(Canvas{layer->bits(), layer->bytesPerLine(), layer->rect()}, false);
}

void TileBlender::blendQueuedOnto(const Canvas &device)
{
    blendQueuedInto(device, true);
}

bool TileBlender::anyTileHolds() const
{
    return std::find(tileHolds.cbegin(), tileHolds.cend(), true) != tileHolds.cend();
}

void TileBlender::blendQueuedInto(const Canvas &whole, bool ontoDevice)
{
    if (queued.empty())
        return;
    sortIntoTiles();
    // Tiles share no pixels, so they can be blended at once; each in its figures' order.
    splitWork(tiles.size(), queued.size() >= fewestBlitsToShare,
              [this, &whole, ontoDevice](size_t first, size_t end) {
                  for (size_t tile = first; tile < end; ++tile)
                      blendTile(whole, tile, ontoDevice);
              });
    queued.clear();
}

void TileBlender::sortIntoTiles()
{
    for (std::vector<uint32_t> &tile : tiles)
        tile.clear();
    const QRect layerRect = layer->rect();
    for (size_t i = 0; i < queued.size(); ++i) {
        const QRect rect = clip(queued[i].at, queued[i].images->size, layerRect);
        if (rect.isEmpty())
            continue;
        for (int row = rect.top() / tileSize.height(); row <= rect.bottom() / tileSize.height();
             ++row) {
            for (int column = rect.left() / tileSize.width();
                 column <= rect.right() / tileSize.width(); ++column)
                tiles[size_t(row * tileColumns + column)].push_back(uint32_t(i));
        }
    }
}

QRect TileBlender::tileArea(size_t tile) const
{
    const QPoint corner(int(tile) % tileColumns * tileSize.width(),
                        int(tile) / tileColumns * tileSize.height());
    return QRect(corner, tileSize).intersected(layer->rect());
}

void TileBlender::blendTile(const Canvas &whole, size_t tile, bool ontoDevice)
{
    // Figures come in no order of place, and the layer is larger than the processor's caches:
    // blended into it one after another, each would wait for its part of the layer to be
    // fetched. A tile's figures are blended into a buffer that stays at hand, starting from
    // what is there (clear, where the layer holds nothing of this frame yet), which is then
    // stored at once.
    if (tiles[tile].empty())
        return;
    const QRect area = tileArea(tile).intersected(whole.area);
    if (area.isEmpty())
        return;
    alignas(16) std::array<uint, size_t(tileSize.width() * tileSize.height())> buffer;
    const Canvas canvas{reinterpret_cast<uchar *>(buffer.data()), tileSize.width() * 4, area};
    const size_t rowBytes = size_t(area.width()) * 4;
    uchar *const wholeBits = whole.bits + (area.top() - whole.area.top()) * whole.stride
                             + (area.left() - whole.area.left()) * 4;
    const bool startsClear = !ontoDevice && !tileHolds[tile];
    for (int row = 0; row < area.height(); ++row) {
        uchar *into = canvas.bits + row * canvas.stride;
        if (startsClear)
            std::memset(into, 0, rowBytes);
        else
            std::memcpy(into, wholeBits + row * whole.stride, rowBytes);
    }
    for (uint32_t blit : tiles[tile])
        blendFigure(canvas, queued[blit]);
    for (int row = 0; row < area.height(); ++row)
        std::memcpy(wholeBits + row * whole.stride, canvas.bits + row * canvas.stride, rowBytes);
    if (!ontoDevice)
        tileHolds[tile] = true;
}

void TileBlender::clearTilesNotHolding(const QRect &rect)
{
    for (size_t tile = 0; tile < tiles.size(); ++tile) {
        const QRect area = tileArea(tile);
        if (tileHolds[tile] || !area.intersects(rect))
            continue;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(layer->scanLine(y) + area.left() * 4, 0, size_t(area.width()) * 4);
        tileHolds[tile] = true;
    }
}

void TileBlender::blendFigure(const Canvas &canvas, const Blit &blit)
{
    const FigureImages &images = *blit.images;
    const QRect onCanvas = clip(blit.at, images.size, canvas.area);
    if (onCanvas.isEmpty())
        return;
    const QPoint inImage = onCanvas.topLeft() - blit.at;
    // The images' rows found from their first bytes and strides, taken once: a scan line asked
    // of each image for every row was two calls a row, for every figure of the frame.
    const QImage &over = images.over[blit.colliding];
    const uchar *const maskBits = images.mask.constBits();
    const qsizetype maskStride = images.mask.bytesPerLine();
    const uchar *const overBits = over.constBits();
    const qsizetype overStride = over.bytesPerLine();
    uchar *outRow = canvas.bits + (onCanvas.top() - canvas.area.top()) * canvas.stride;
    const int outX = blit.at.x() - canvas.area.left();
    for (int y = inImage.y(); y < inImage.y() + onCanvas.height(); ++y, outRow += canvas.stride) {
        const FigureImages::Span span = images.spans[size_t(y)];
        const int first = qMax(inImage.x(), int(span.first));
        const int end = qMin(inImage.x() + onCanvas.width(), int(span.end));
        if (first >= end)
            continue;
        const uchar *coverage = maskBits + y * maskStride + first;
        const auto *overlay = reinterpret_cast<const uint *>(overBits + y * overStride) + first;
        uint *out = reinterpret_cast<uint *>(outRow) + outX + first;
        pixelblend::blendFigureRow(out, coverage, overlay, end - first, blit.colour);
    }
}
