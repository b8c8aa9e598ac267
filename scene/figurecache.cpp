#include "scene/figurecache.h"

#include "scene/pixelblend.h"

#include <QPaintDevice>
#include <QPainter>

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

// The part of an image placed at `at` that falls on the target, in the image's own pixels.
QRect onTarget(const QImage &target, QPoint at, QSize size)
{
    return QRect(at, size).intersected(target.rect()).translated(-at);
}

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
    if (!enabled || !painter->testRenderHint(QPainter::Antialiasing) || painter->device()->devicePixelRatioF() != 1)
        return false;
    const QTransform world = painter->worldTransform();
    const double scale = std::hypot(world.m11(), world.m12());
    if (!(scale > 0 && scale <= maxScale) || !turnsAndScalesOnly(world, scale))
        return false;

    Scale &entry = scaleFor(scale, painter->pen());
    const double turns = std::atan2(world.m12(), world.m11()) / fullTurn;
    const int step = stepOf(entry, turns);
    QImage &target = layerFor(painter->device());
    const Heading &heading = entry.headings[size_t(step)];
    if (heading.body.pixels.isNull() || heading.over[colliding].pixels.isNull()) {
        if (!buildingTime.isValid()) {
            buildingTime.start();
        } else if (buildingTime.elapsed() >= buildBudget) {
            if (!standIn(target, entry, world, turns, body, colliding))
                drawIntoLayer(target, world, painter->pen(), body, colliding);
            painter->setBrush(Qt::NoBrush);
            return true;
        }
    }
    const Image &mask = bodyAt(entry, step);
    const Image &over = overAt(entry, step, colliding);
    // Whole device pixels: the images were made with the origin on a pixel corner.
    const QPoint origin(qRound(world.dx()), qRound(world.dy()));
    blendBody(target, origin + mask.offset, mask.pixels, qPremultiply(body.rgba()));
    blendOver(target, origin + over.offset, over.pixels);
    pending |= QRect(origin + over.offset, over.pixels.size()).intersected(target.rect());
    painter->setBrush(Qt::NoBrush);
    return true;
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
        const Heading &heading = entry.headings[size_t(stepOf(entry, turns))];
        if (&entry == &wanted || entry.pen != wanted.pen || heading.body.pixels.isNull()
            || heading.over[colliding].pixels.isNull())
            continue;
        if (!nearest || std::abs(std::log(entry.scale / wanted.scale)) < std::abs(std::log(nearest->scale / wanted.scale)))
            nearest = &entry;
    }
    if (!nearest)
        return false;
    const Heading &heading = nearest->headings[size_t(stepOf(*nearest, turns))];
    const Image &over = heading.over[colliding];
    if (scratch.width() < over.pixels.width() || scratch.height() < over.pixels.height())
        scratch = QImage(over.pixels.size().expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    blendBody(scratch, heading.body.offset - over.offset, heading.body.pixels, qPremultiply(body.rgba()));
    blendOver(scratch, QPoint(), over.pixels);

    QPainter &painter = painterOn(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double factor = wanted.scale / nearest->scale;
    QTransform fit = QTransform::fromTranslate(world.dx(), world.dy());
    fit.scale(factor, factor);
    painter.setWorldTransform(fit);
    const QRectF part(QPointF(over.offset), QSizeF(over.pixels.size()));
    painter.drawImage(part, scratch, QRectF(QPointF(), part.size()));
    pending |= fit.mapRect(part).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(target.rect());
    ++standIns;
    return true;
}

QPainter &FigureCache::painterOn(QImage &target)
{
    if (!layerPainter) {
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

const FigureCache::Image &FigureCache::bodyAt(Scale &entry, int step)
{
    Image &body = entry.headings[size_t(step)].body;
    if (body.pixels.isNull()) {
        body = render(entry, step, Layer::BodyFill, false, QRect());
        account(entry, body);
    }
    return body;
}

const FigureCache::Image &FigureCache::overAt(Scale &entry, int step, bool colliding)
{
    Image &over = entry.headings[size_t(step)].over[colliding];
    if (over.pixels.isNull()) {
        // The overlay takes in the body's part too, so that one image holds the whole figure.
        const Image &body = bodyAt(entry, step);
        over = render(entry, step, Layer::OverBody, colliding, QRect(body.offset, body.pixels.size()));
        account(entry, over);
    }
    return over;
}

FigureCache::Image FigureCache::render(const Scale &entry, int step, Layer layer, bool colliding,
                                       const QRect &alsoCover) const
{
    // The turn and scale a view gives a robot; the canvas holds the figure with a margin, its
    // corner a whole number of pixels from the robot's origin.
    QTransform turn;
    turn.rotate(360.0 * step / double(entry.headings.size()));
    turn.scale(entry.scale, entry.scale);
    const QRect reach = turn.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2);
    // An overlay is drawn at 16 bits a channel, so that its overlapping parts are rounded to
    // 8 bits once, not once per part: the cached figure then differs from one drawn directly
    // by the rounding of the final blend alone. The body is one shape and needs no more.
    QImage canvas(reach.size(), layer == Layer::BodyFill ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGBA64_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(entry.pen);
        painter.setWorldTransform(turn * QTransform::fromTranslate(-reach.left(), -reach.top()));
        drawing(&painter, QColor(), layer, colliding);
    }
    canvas = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRect covered = coveredPart(canvas) | alsoCover.translated(-reach.topLeft());
    // Whole blocks of four pixels a row, as the blending takes them (copy pads with clear pixels).
    covered.setWidth((covered.width() + 3) / 4 * 4);
    Image image;
    image.pixels = canvas.copy(covered);
    if (layer == Layer::BodyFill)
        image.pixels = image.pixels.convertToFormat(QImage::Format_Alpha8);
    image.offset = covered.topLeft() + reach.topLeft();
    return image;
}

void FigureCache::account(Scale &entry, const Image &image)
{
    entry.bytes += image.pixels.sizeInBytes();
    totalBytes += image.pixels.sizeInBytes();
    if (totalBytes > maxBytes)
        dropLeastRecentlyUsed(entry);
    mostBytes = qMax(mostBytes, totalBytes);
}

void FigureCache::dropLeastRecentlyUsed(const Scale &keep)
{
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
        layer.fill(Qt::transparent);
        pending = QRect();
    }
    return layer;
}

void FigureCache::flush(QPainter *painter)
{
    layerPainter.reset();
    if (pending.isEmpty())
        return;
    const QTransform world = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(pending.topLeft(), layer, pending);
    painter->setWorldTransform(world);
    buildingTime.invalidate();
    const qsizetype rowBytes = qsizetype(pending.width()) * 4;
    for (int y = pending.top(); y <= pending.bottom(); ++y)
        std::memset(layer.scanLine(y) + qsizetype(pending.left()) * 4, 0, size_t(rowBytes));
    pending = QRect();
}

void FigureCache::blendBody(QImage &target, QPoint at, const QImage &mask, uint colour)
{
    // The colour a solid brush of this colour paints with, in the share the body covers.
    const QRect part = onTarget(target, at, mask.size());
    const qsizetype stride = target.bytesPerLine();
    uchar *const bits = target.bits() + at.y() * stride + at.x() * 4;
    const uchar *const coverageBits = mask.constBits();
    const qsizetype coverageStride = mask.bytesPerLine();
#ifdef __SSE2__
    const __m128i colours = _mm_set1_epi32(int(colour));
#endif
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uchar *coverage = coverageBits + y * coverageStride;
        uint *out = reinterpret_cast<uint *>(bits + y * stride);
        int x = part.left();
#ifdef __SSE2__
        for (; x + 4 <= part.right() + 1; x += 4) {
            int four;
            std::memcpy(&four, coverage + x, 4);
            auto *destination = reinterpret_cast<__m128i *>(out + x);
            if (four == 0)
                continue;
            if (four == -1) { // fully covered by the opaque body
                _mm_storeu_si128(destination, colours);
                continue;
            }
            const __m128i covered = _mm_unpacklo_epi16(
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128()), _mm_setzero_si128());
            _mm_storeu_si128(destination, over4(byteMul4(colours, covered), _mm_loadu_si128(destination)));
        }
#endif
        for (; x <= part.right(); ++x)
            out[x] = pixelblend::over(byteMul(colour, coverage[x]), out[x]);
    }
}

void FigureCache::blendOver(QImage &target, QPoint at, const QImage &over)
{
    const QRect part = onTarget(target, at, over.size());
    const qsizetype stride = target.bytesPerLine();
    uchar *const bits = target.bits() + at.y() * stride + at.x() * 4;
    const uchar *const sourceBits = over.constBits();
    const qsizetype sourceStride = over.bytesPerLine();
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
#endif
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto *source = reinterpret_cast<const uint *>(sourceBits + y * sourceStride);
        uint *out = reinterpret_cast<uint *>(bits + y * stride);
        int x = part.left();
#ifdef __SSE2__
        for (; x + 4 <= part.right() + 1; x += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
            // Clear corners around the figure are common, and so are opaque parts within it.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) == 0xffff)
                continue;
            auto *destination = reinterpret_cast<__m128i *>(out + x);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(four, 24), opaque)) == 0xffff)
                _mm_storeu_si128(destination, four);
            else
                _mm_storeu_si128(destination, over4(four, _mm_loadu_si128(destination)));
        }
#endif
        for (; x <= part.right(); ++x)
            out[x] = pixelblend::over(source[x], out[x]);
    }
}
