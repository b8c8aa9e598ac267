#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class QImage;
struct FigureImages;

// Blends the figures of a frame into a layer, tile by tile: each tile's figures in the order
// they were queued, into a buffer that stays in the processor's cache, the tiles shared out
// between two cores. The layer keeps what earlier frames left; only tiles a frame does not
// fill are cleared.
class TileBlender
{
public:
    // A figure waiting to be blended, at `at` in device pixels.
    struct Blit
    {
        QPoint at;
        const FigureImages *images;
        uint colour; // the body's, premultiplied and opaque
        bool colliding;
    };

    // Pixels to blend into: `bits` holds the pixels of `area`, in device pixels, row by row.
    struct Canvas
    {
        uchar *bits;
        qsizetype stride;
        QRect area;
    };

    static constexpr QSize tileSize{128, 64};
    // Fewer figures than this are blended in one go: a hand-over would cost more.
    static constexpr size_t fewestBlitsToShare = 500;

    // Blends into this layer (premultiplied ARGB) from now on, and forgets what was queued.
    void setLayer(QImage *layer);
    void queue(const Blit &blit) { queued.push_back(blit); }
    // Blends the queued figures into the layer and empties the queue.
    void blendQueued();
    // Blends them straight onto the pixels of a device instead (opaque, or premultiplied ARGB),
    // within its area, which must lie within the layer's; the layer is left as it is.
    void blendQueuedOnto(const Canvas &device);
    // Whether the layer holds anything of this frame.
    bool anyTileHolds() const;
    // Clears the tiles meeting `rect` that hold nothing from this frame, and counts them as held.
    void clearTilesNotHolding(const QRect &rect);
    // A new frame: no tile holds its pixels yet.
    void startFrame();

    // The body in its colour, then the overlay, blended onto the canvas in one pass.
    static void blendFigure(const Canvas &canvas, const Blit &blit);
    // The part of a box of `size` at `at` within `to`, empty if none: QRect's own intersection
    // is a call, and this is taken for every figure on every tile it meets.
    static QRect clip(QPoint at, QSize size, const QRect &to)
    {
        return QRect(QPoint(qMax(at.x(), to.left()), qMax(at.y(), to.top())),
                     QPoint(qMin(at.x() + size.width(), to.x() + to.width()) - 1,
                            qMin(at.y() + size.height(), to.y() + to.height()) - 1));
    }

private:
    void sortIntoTiles();
    QRect tileArea(size_t tile) const;
    void blendQueuedInto(const Canvas &whole, bool ontoDevice);
    // Blends the tile's figures into its part of the canvas: the layer's, or a device's.
    void blendTile(const Canvas &whole, size_t tile, bool ontoDevice);

    QImage *layer = nullptr;
    // Thread rules, while blendQueued shares the tiles out: `queued` and `tiles` are only read;
    // each tile's pixels and its entry of `tileHolds` are written by the one thread that blends
    // that tile. `tileHolds` is a vector of char, not of bool: packed bits of neighbouring
    // tiles would share a byte between the two threads.
    std::vector<Blit> queued;
    // Which queued figures touch each tile of the layer, row by row.
    std::vector<std::vector<uint32_t>> tiles;
    // Whether the layer holds this frame's pixels in a tile (elsewhere, an earlier frame's).
    std::vector<char> tileHolds;
    int tileColumns = 0;
};
