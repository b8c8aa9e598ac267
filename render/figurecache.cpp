#include "render/figurecache.h"

#include "render/pixelblend.h"
#include "render/splitwork.h"

#include <QPaintDevice>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr double fullTurn = 2 * M_PI;

using pixelblend::byteMul;

#ifdef __SSE2__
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
    return byteMul4(pixels, _mm_unpacklo_epi32(doubled, doubled), _mm_unpackhi_epi32(doubled, doubled));
}

// Four source pixels over four destination pixels: source-over, as the raster engine blends.
inline __m128i over4(__m128i source, __m128i destination)
{
    const __m128i rest = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(source, 24));
    return _mm_add_epi8(source, byteMul4(destination, rest));
}
#endif

// The smallest rectangle holding every pixel that is not fully transparent.
QRect coveredPart(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = y;
        }
    }
    return right < 0 ? QRect(0, 0, 1, 1) : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether the transform only turns and scales alike in both directions (no skew, no mirror).
bool turnsAndScalesOnly(const QTransform &world, double scale)
{
    const double tolerance = 1e-9 * scale;
    return world.type() <= QTransform::TxRotate && std::abs(world.m11() - world.m22()) <= tolerance
           && std::abs(world.m12() + world.m21()) <= tolerance;
}

} // namespace

FigureCache::FigureCache(Drawing drawing, const QRectF &bounds)
    : drawing(std::move(drawing))
    , bounds(bounds)
{
}

FigureCache::~FigureCache() = default;

bool FigureCache::paint(QPainter *painter, const QColor &body, bool colliding)
{
    if (!enabled || !painter->testRenderHint(QPainter::Antialiasing) || !onePixelPerPixel(painter->device()))
        return false;
    const QTransform world = painter->worldTransform();
    const double scale = std::hypot(world.m11(), world.m12());
    if (!(scale > 0 && scale <= maxScale) || !turnsAndScalesOnly(world, scale))
        return false;

    Scale &entry = scaleFor(scale, painter->pen());
    const double turns = std::atan2(world.m12(), world.m11()) / fullTurn;
    const int step = stepOf(entry, turns);
    QImage &target = layerFor(painter->device());
    painter->setBrush(Qt::NoBrush);
    int shownStep = step;
    if (entry.headings[size_t(step)].mask.isNull() && overBuildBudget()) {
        shownStep = nearMadeStep(entry, step);
        if (shownStep < 0) {
            if (!standIn(target, entry, world, turns, body, colliding))
                drawIntoLayer(target, world, painter->pen(), body, colliding);
            return true;
        }
        ++standIns;
    }
    const Heading &heading = headingAt(entry, shownStep);
    // Whole device pixels: the images were made with the origin on a pixel corner.
    const QPoint at = QPoint(qRound(world.dx()), qRound(world.dy())) + heading.offset;
    queued.push_back(Blit{at, &heading, qPremultiply(body.rgba()), colliding});
    pending |= QRect(at, heading.size).intersected(target.rect());
    return true;
}

bool FigureCache::onePixelPerPixel(const QPaintDevice *device)
{
    // Asked once a frame: a widget answers through its window and screen, every time.
    if (device != frameDevice) {
        frameDevice = device;
        frameDeviceFits = device->devicePixelRatioF() == 1;
    }
    return frameDeviceFits;
}

int FigureCache::nearMadeStep(const Scale &entry, int step)
{
    // Just after a zoom step a frame makes images for a part of the turns; a robot whose own
    // turn is not made yet shows one a few degrees off, at its size and sharp, for a frame or two.
    const int steps = int(entry.headings.size());
    const int reach = steps / 120;
    for (int off = 1; off <= reach; ++off) {
        for (int candidate : {step + off, step - off}) {
            const int wrapped = (candidate + steps) % steps;
            if (!entry.headings[size_t(wrapped)].mask.isNull())
                return wrapped;
        }
    }
    return -1;
}

bool FigureCache::overBuildBudget()
{
    if (!buildingTime.isValid()) {
        buildingTime.start();
        return false;
    }
    return buildingTime.elapsed() >= buildBudget;
}

FigureCache::Scale &FigureCache::scaleFor(double scale, const QPen &pen)
{
    // Every robot of a frame asks for the same scale, up to rounding in its transform.
    const auto matches = [scale, &pen](const Scale &entry) {
        return std::abs(entry.scale - scale) <= 1e-9 * scale && entry.pen == pen;
    };
    if (!scales.empty() && matches(scales.front()))
        return scales.front();
    for (auto it = scales.begin(); it != scales.end(); ++it) {
        if (matches(*it)) {
            scales.splice(scales.begin(), scales, it);
            return scales.front();
        }
    }
    scales.push_front(Scale{scale, pen, std::vector<Heading>(size_t(stepsAt(scale))), 0});
    return scales.front();
}

int FigureCache::stepOf(const Scale &entry, double turns)
{
    const int steps = int(entry.headings.size());
    const long turnedSteps = std::lround(turns * steps);
    return int(((turnedSteps % steps) + steps) % steps);
}

bool FigureCache::standIn(QImage &target, const Scale &wanted, const QTransform &world, double turns,
                          const QColor &body, bool colliding)
{
    // The images of the nearest other scale, made to fit: a little soft, for the frames it takes
    // to make this scale's own (just after a zoom step, say).
    const Scale *nearest = nullptr;
    for (const Scale &entry : scales) {
        if (&entry == &wanted || entry.pen != wanted.pen || entry.headings[size_t(stepOf(entry, turns))].mask.isNull())
            continue;
        if (!nearest || std::abs(std::log(entry.scale / wanted.scale)) < std::abs(std::log(nearest->scale / wanted.scale)))
            nearest = &entry;
    }
    if (!nearest)
        return false;
    const Heading &heading = nearest->headings[size_t(stepOf(*nearest, turns))];
    const QSize size = heading.mask.size();
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(size.expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    blendFigure(Canvas{scratch.bits(), scratch.bytesPerLine(), QRect(QPoint(), size)},
                Blit{QPoint(), &heading, qPremultiply(body.rgba()), colliding});

    QPainter &painter = painterOn(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double factor = wanted.scale / nearest->scale;
    QTransform fit = QTransform::fromTranslate(world.dx(), world.dy());
    fit.scale(factor, factor);
    painter.setWorldTransform(fit);
    const QRectF part(QPointF(heading.offset), QSizeF(size));
    painter.drawImage(part, scratch, QRectF(QPointF(), part.size()));
    pending |= fit.mapRect(part).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(target.rect());
    ++standIns;
    return true;
}

QPainter &FigureCache::painterOn(QImage &target)
{
    // What the painter draws comes after every figure queued so far, on clear pixels.
    blendQueued();
    if (!layerPainter) {
        clearTilesNotHolding(target.rect());
        layerPainter = std::make_unique<QPainter>(&target);
        layerPainter->setRenderHint(QPainter::Antialiasing);
    }
    return *layerPainter;
}

void FigureCache::drawIntoLayer(QImage &target, const QTransform &world, const QPen &pen, const QColor &body,
                                bool colliding)
{
    // Into the layer, not onto the view, so that the robot keeps its place in the drawing order.
    QPainter &painter = painterOn(target);
    painter.setPen(pen);
    painter.setWorldTransform(world);
    drawing(&painter, body, Layer::Whole, colliding);
    pending |= world.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(target.rect());
}

const FigureCache::Heading &FigureCache::headingAt(Scale &entry, int step)
{
    Heading &heading = entry.headings[size_t(step)];
    if (heading.mask.isNull()) {
        heading = render(entry, step);
        account(entry, heading);
    }
    return heading;
}

FigureCache::Heading FigureCache::render(const Scale &entry, int step) const
{
    // The turn and scale a view gives a robot; the canvas holds the figure with a margin, its
    // corner a whole number of pixels from the robot's origin.
    QTransform turn;
    turn.rotate(360.0 * step / double(entry.headings.size()));
    turn.scale(entry.scale, entry.scale);
    const QRect reach = turn.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2);
    turn *= QTransform::fromTranslate(-reach.left(), -reach.top());
    const QSize size = reach.size();
    const QImage body = renderLayer(turn, size, entry.pen, Layer::BodyFill, false);
    const QImage overs[2] = {renderLayer(turn, size, entry.pen, Layer::OverBody, false),
                             renderLayer(turn, size, entry.pen, Layer::OverBody, true)};
    // One size for all three, so that one pass blends them; whole blocks of four pixels a row,
    // as the blending takes them (copy pads with clear pixels).
    QRect covered = coveredPart(body) | coveredPart(overs[0]) | coveredPart(overs[1]);
    covered.setWidth((covered.width() + 3) / 4 * 4);
    Heading heading;
    heading.offset = covered.topLeft() + reach.topLeft();
    heading.size = covered.size();
    heading.mask = body.copy(covered).convertToFormat(QImage::Format_Alpha8);
    for (bool colliding : {false, true})
        heading.over[colliding] = overs[colliding].copy(covered);
    heading.spans = spansOf(heading);
    return heading;
}

// Per row, the blocks of four pixels from the first to the last that any of a heading's
// images does not leave clear.
std::vector<FigureCache::Span> FigureCache::spansOf(const Heading &heading)
{
    std::vector<Span> spans(size_t(heading.mask.height()), Span{0, 0});
    for (int y = 0; y < heading.mask.height(); ++y) {
        const uchar *coverage = heading.mask.constScanLine(y);
        const auto *clearOver = reinterpret_cast<const QRgb *>(heading.over[0].constScanLine(y));
        const auto *redOver = reinterpret_cast<const QRgb *>(heading.over[1].constScanLine(y));
        int first = heading.mask.width();
        int last = -1;
        for (int x = 0; x < heading.mask.width(); ++x) {
            if (coverage[x] || clearOver[x] || redOver[x]) {
                first = qMin(first, x);
                last = x;
            }
        }
        if (last >= 0)
            spans[size_t(y)] = Span{int16_t(first / 4 * 4), int16_t(qMin((last + 4) / 4 * 4, heading.mask.width()))};
    }
    return spans;
}

QImage FigureCache::renderLayer(const QTransform &turn, QSize size, const QPen &pen, Layer layer,
                                bool colliding) const
{
    // An overlay is drawn at 16 bits a channel, so that its overlapping parts are rounded to
    // 8 bits once, not once per part: the cached figure then differs from one drawn directly
    // by the rounding of the final blend alone. The body is one shape and needs no more.
    QImage canvas(size, layer == Layer::BodyFill ? QImage::Format_ARGB32_Premultiplied
                                                 : QImage::Format_RGBA64_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setWorldTransform(turn);
        drawing(&painter, QColor(), layer, colliding);
    }
    return canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void FigureCache::account(Scale &entry, const Heading &heading)
{
    const qint64 bytes = heading.mask.sizeInBytes() + heading.over[0].sizeInBytes() + heading.over[1].sizeInBytes()
                         + qint64(heading.spans.size() * sizeof(Span));
    entry.bytes += bytes;
    totalBytes += bytes;
    if (totalBytes > maxBytes)
        dropLeastRecentlyUsed(entry);
    mostBytes = qMax(mostBytes, totalBytes);
}

void FigureCache::dropLeastRecentlyUsed(const Scale &keep)
{
    // Queued figures may still show images of the scales about to go.
    blendQueued();
    while (totalBytes > maxBytes && &scales.back() != &keep) {
        totalBytes -= scales.back().bytes;
        scales.pop_back();
    }
}

QImage &FigureCache::layerFor(const QPaintDevice *device)
{
    if (layer.width() < device->width() || layer.height() < device->height()) {
        layerPainter.reset();
        layer = QImage(qMax(layer.width(), device->width()), qMax(layer.height(), device->height()),
                       QImage::Format_ARGB32_Premultiplied);
        pending = QRect();
        queued.clear();
        tileColumns = (layer.width() + tileSize.width() - 1) / tileSize.width();
        const int tileRows = (layer.height() + tileSize.height() - 1) / tileSize.height();
        tiles.assign(size_t(tileColumns * tileRows), {});
        tileHolds.assign(tiles.size(), false);
    }
    return layer;
}

void FigureCache::flush(QPainter *painter)
{
    frameDevice = nullptr;
    blendQueued();
    layerPainter.reset();
    if (!pending.isEmpty()) {
        clearTilesNotHolding(pending);
        const QTransform world = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(pending.topLeft(), layer, pending);
        painter->setWorldTransform(world);
    }
    buildingTime.invalidate();
    pending = QRect();
    std::fill(tileHolds.begin(), tileHolds.end(), false);
}

void FigureCache::blendQueued()
{
    if (queued.empty())
        return;
    sortIntoTiles();
    // Tiles share no pixels, so they can be blended at once; each in its figures' order.
    const Canvas whole{layer.bits(), layer.bytesPerLine(), layer.rect()};
    splitWork(tiles.size(), queued.size() >= fewestBlitsToShare, [this, &whole](size_t first, size_t end) {
        for (size_t tile = first; tile < end; ++tile)
            blendTile(whole, tile);
    });
    queued.clear();
}

void FigureCache::sortIntoTiles()
{
    for (std::vector<uint32_t> &tile : tiles)
        tile.clear();
    for (size_t i = 0; i < queued.size(); ++i) {
        const QRect rect = QRect(queued[i].at, queued[i].heading->size).intersected(layer.rect());
        if (rect.isEmpty())
            continue;
        for (int row = rect.top() / tileSize.height(); row <= rect.bottom() / tileSize.height(); ++row) {
            for (int column = rect.left() / tileSize.width(); column <= rect.right() / tileSize.width(); ++column)
                tiles[size_t(row * tileColumns + column)].push_back(uint32_t(i));
        }
    }
}

QRect FigureCache::tileArea(size_t tile) const
{
    const QPoint corner(int(tile) % tileColumns * tileSize.width(), int(tile) / tileColumns * tileSize.height());
    return QRect(corner, tileSize).intersected(layer.rect());
}

void FigureCache::blendTile(const Canvas &whole, size_t tile)
{
    // Figures come in no order of place, and the layer is larger than the processor's caches:
    // blended into it one after another, each would wait for its part of the layer to be
    // fetched. A tile's figures are blended into a buffer that stays at hand, starting clear
    // (or from the layer, where it holds something already), which is then stored at once.
    if (tiles[tile].empty())
        return;
    const QRect area = tileArea(tile);
    alignas(16) std::array<uint, size_t(tileSize.width() * tileSize.height())> buffer;
    const Canvas canvas{reinterpret_cast<uchar *>(buffer.data()), tileSize.width() * 4, area};
    const size_t rowBytes = size_t(area.width()) * 4;
    uchar *const layerBits = whole.bits + area.top() * whole.stride + area.left() * 4;
    for (int row = 0; row < area.height(); ++row) {
        uchar *into = canvas.bits + row * canvas.stride;
        if (tileHolds[tile])
            std::memcpy(into, layerBits + row * whole.stride, rowBytes);
        else
            std::memset(into, 0, rowBytes);
    }
    for (uint32_t blit : tiles[tile])
        blendFigure(canvas, queued[blit]);
    for (int row = 0; row < area.height(); ++row)
        std::memcpy(layerBits + row * whole.stride, canvas.bits + row * canvas.stride, rowBytes);
    tileHolds[tile] = true;
}

void FigureCache::clearTilesNotHolding(const QRect &rect)
{
    for (size_t tile = 0; tile < tiles.size(); ++tile) {
        const QRect area = tileArea(tile);
        if (tileHolds[tile] || !area.intersects(rect))
            continue;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(layer.scanLine(y) + area.left() * 4, 0, size_t(area.width()) * 4);
        tileHolds[tile] = true;
    }
}

void FigureCache::blendFigure(const Canvas &canvas, const Blit &blit)
{
    // Per pixel: the body's colour in the share its mask covers, over the canvas, then the
    // overlay over that; the raster engine's source-over, without storing the middle result.
    const Heading &heading = *blit.heading;
    const QRect onCanvas = QRect(blit.at, heading.size).intersected(canvas.area);
    if (onCanvas.isEmpty())
        return;
    const QPoint inImage = onCanvas.topLeft() - blit.at;
    const uchar *const maskBits = heading.mask.constBits();
    const qsizetype maskStride = heading.mask.bytesPerLine();
    const QImage &over = heading.over[blit.colliding];
    const uchar *const overBits = over.constBits();
    const qsizetype overStride = over.bytesPerLine();
    const uint colour = blit.colour;
#ifdef __SSE2__
    const __m128i colours = _mm_set1_epi32(int(colour));
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
#endif
    for (int row = 0; row < onCanvas.height(); ++row) {
        const int y = inImage.y() + row;
        const Span span = heading.spans[size_t(y)];
        const int first = qMax(inImage.x(), int(span.first));
        const int end = qMin(inImage.x() + onCanvas.width(), int(span.end));
        if (first >= end)
            continue;
        const uchar *coverage = maskBits + y * maskStride + first;
        const auto *source = reinterpret_cast<const uint *>(overBits + y * overStride) + first;
        uint *out = reinterpret_cast<uint *>(canvas.bits + (onCanvas.top() - canvas.area.top() + row) * canvas.stride)
                    + (blit.at.x() + first - canvas.area.left());
        const int count = end - first;
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= count; x += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
            auto *destination = reinterpret_cast<__m128i *>(out + x);
            // Opaque parts of the overlay hide all beneath; clear corners around the figure
            // leave the canvas as it is.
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
                const __m128i shares = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(covered), zero), zero);
                pixels = over4(byteMul4(colours, shares), pixels);
            }
            if (!overlayClear)
                pixels = over4(four, pixels);
            _mm_storeu_si128(destination, pixels);
        }
#endif
        for (; x < count; ++x)
            out[x] = pixelblend::over(source[x], pixelblend::over(byteMul(colour, coverage[x]), out[x]));
    }
}
