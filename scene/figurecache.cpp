#include "scene/figurecache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr double fullTurn = 2 * M_PI;

// Each colour channel of a premultiplied pixel times a / 255, rounded as the raster engine does.
inline uint byteMul(uint pixel, uint a)
{
    uint redBlue = (pixel & 0xff00ff) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint alphaGreen = ((pixel >> 8) & 0xff00ff) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// The body under its overlay: out = over + body * (1 - over's alpha), where body is the
// colour times the coverage. The same rounding as the raster engine's source-over blend.
inline uint underOverlay(uint over, uint colour, uint coverage)
{
    return over + byteMul(byteMul(colour, coverage), 255 - qAlpha(over));
}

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

// Four 16-bit factors (in the low half) spread to the lanes of byteMul4.
inline void spread(__m128i factors, __m128i &low, __m128i &high)
{
    const __m128i doubled = _mm_unpacklo_epi16(factors, factors);
    low = _mm_unpacklo_epi32(doubled, doubled);
    high = _mm_unpackhi_epi32(doubled, doubled);
}

inline void underOverlay4(uint *out, const uchar *coverage, __m128i colours)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i low, high;
    int four;
    std::memcpy(&four, coverage, 4);
    spread(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), low, high);
    const __m128i body = byteMul4(colours, low, high);

    const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out));
    const __m128i alphas = _mm_srli_epi32(over, 24);
    const __m128i rest = _mm_sub_epi32(_mm_set1_epi32(255), alphas);
    spread(_mm_packs_epi32(rest, rest), low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_add_epi8(over, byteMul4(body, low, high)));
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

FigureCache::FigureCache(Drawing drawing)
    : drawing(std::move(drawing))
{
}

bool FigureCache::paint(QPainter *painter, const QColor &body, bool colliding)
{
    if (!enabled || !painter->testRenderHint(QPainter::Antialiasing) || painter->device()->devicePixelRatioF() != 1)
        return false;
    const QTransform world = painter->worldTransform();
    const double scale = std::hypot(world.m11(), world.m12());
    if (!(scale > 0 && scale <= maxScale) || !turnsAndScalesOnly(world, scale))
        return false;

    Scale &entry = scaleFor(scale, painter->pen());
    const int steps = int(entry.headings.size());
    const long turnedSteps = std::lround(std::atan2(world.m12(), world.m11()) / fullTurn * steps);
    const int step = int(((turnedSteps % steps) + steps) % steps);
    const Image &mask = bodyAt(entry, step);
    const Image &over = overAt(entry, step, colliding);
    compose(mask, over, body);

    // Whole device pixels: the images were made with the origin on a pixel corner.
    const QPoint origin(qRound(world.dx()), qRound(world.dy()));
    painter->setWorldTransform(QTransform());
    painter->drawImage(origin + over.offset, scratch, QRect(QPoint(), over.pixels.size()));
    painter->setWorldTransform(world);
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
    const int radius = int(std::ceil(figureReach * entry.scale)) + 2;
    // Drawn at 16 bits a channel, so that the overlapping parts of an overlay are rounded to
    // 8 bits once, not once per part: the cached figure then differs from one drawn directly
    // by the rounding of the final blend alone.
    QImage canvas(2 * radius, 2 * radius, QImage::Format_RGBA64_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(entry.pen);
        // The transform a view gives a robot there, but with the origin on a pixel corner.
        QTransform transform = QTransform::fromTranslate(radius, radius);
        transform.rotate(360.0 * step / double(entry.headings.size()));
        transform.scale(entry.scale, entry.scale);
        painter.setWorldTransform(transform);
        drawing(&painter, layer, colliding);
    }
    canvas = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect covered = coveredPart(canvas) | alsoCover.translated(radius, radius);
    Image image;
    image.pixels = canvas.copy(covered);
    if (layer == Layer::BodyFill)
        image.pixels = image.pixels.convertToFormat(QImage::Format_Alpha8);
    image.offset = covered.topLeft() - QPoint(radius, radius);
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

void FigureCache::compose(const Image &mask, const Image &over, const QColor &body)
{
    const int width = over.pixels.width();
    const int height = over.pixels.height();
    if (scratch.width() < width || scratch.height() < height)
        scratch = QImage(qMax(width, scratch.width()), qMax(height, scratch.height()),
                         QImage::Format_ARGB32_Premultiplied);
    uchar *const bits = scratch.bits();
    const qsizetype stride = scratch.bytesPerLine();
    const uchar *const overBits = over.pixels.constBits();
    const qsizetype overStride = over.pixels.bytesPerLine();
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + y * stride, overBits + y * overStride, size_t(width) * 4);

    // The colour a solid brush of this colour paints with, under the overlay where the body is.
    const uint colour = qPremultiply(body.rgba());
    const QPoint at = mask.offset - over.offset;
    const int maskWidth = mask.pixels.width();
    const uchar *coverageBits = mask.pixels.constBits();
    const qsizetype coverageStride = mask.pixels.bytesPerLine();
#ifdef __SSE2__
    const __m128i colours = _mm_set1_epi32(int(colour));
#endif
    for (int y = 0; y < mask.pixels.height(); ++y) {
        const uchar *coverage = coverageBits + y * coverageStride;
        uint *out = reinterpret_cast<uint *>(bits + (at.y() + y) * stride) + at.x();
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= maskWidth; x += 4)
            underOverlay4(out + x, coverage + x, colours);
#endif
        for (; x < maskWidth; ++x)
            out[x] = underOverlay(out[x], colour, coverage[x]);
    }
}
