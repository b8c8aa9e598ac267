#include "render/figurecache.h"

#include "render/logicalsize.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace {

constexpr double fullTurn = 2 * M_PI;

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
{}

FigureCache::~FigureCache() = default;

bool FigureCache::paint(QPainter *painter, const QColor &body, bool colliding)
{
    // In device pixels: at any device pixel ratio the images are made for the pixels shown.
    const std::optional<Pose> pose = poseOf(painter->deviceTransform());
    return pose && paint(painter, *pose, body, colliding);
}

std::optional<FigureCache::Pose> FigureCache::poseOf(const QTransform &world)
{
    // A plain square root, not hypot: its care for overflow costs a frame of the whole swarm
    // milliseconds, and paint takes scales this close for one.
    const double scale = std::sqrt(world.m11() * world.m11() + world.m12() * world.m12());
    if (!turnsAndScalesOnly(world, scale))
        return std::nullopt;
    return Pose{QPointF(world.dx(), world.dy()), std::atan2(world.m12(), world.m11()) / fullTurn,
                scale};
}

QTransform FigureCache::Pose::transform() const
{
    QTransform world = QTransform::fromTranslate(at.x(), at.y());
    world.rotateRadians(turns * fullTurn);
    world.scale(scale, scale);
    return world;
}

bool FigureCache::paint(QPainter *painter, const Pose &pose, const QColor &body, bool colliding)
{
    const double scale = scaleOf(pose);
    if (!canPaint(painter, scale))
        return false;
    if (offEveryDevice(pose))
        return true;
    Scale &entry = scaleFor(scale, painter->pen());
    if (const std::optional<Placed> placed = placeIn(entry, painter, pose)) {
        paint(painter, *placed, body, colliding);
        return true;
    }
    QImage &target = layerFor(painter);
    if (!standIn(target, entry, pose, body, colliding))
        drawIntoLayer(target, pose.transform(), painter->pen(), body, colliding);
    return true;
}

std::optional<FigureCache::Placed> FigureCache::place(QPainter *painter, const Pose &pose)
{
    const double scale = scaleOf(pose);
    if (!canPaint(painter, scale) || offEveryDevice(pose))
        return std::nullopt;
    return placeIn(scaleFor(scale, painter->pen()), painter, pose);
}

void FigureCache::paint(QPainter *painter, const Placed &placed, const QColor &body, bool colliding)
{
    QImage &target = layerFor(painter);
    blender.queue(
        TileBlender::Blit{placed.at, placed.images, qPremultiply(body.rgba()), colliding});
    // Joined by hand: QRect's own union and intersection are calls, for every figure.
    const QRect box = TileBlender::clip(placed.at, placed.images->size, target.rect());
    if (box.isEmpty())
        return;
    pending = pending.isEmpty()
                  ? box
                  : QRect(QPoint(qMin(pending.left(), box.left()), qMin(pending.top(), box.top())),
                          QPoint(qMax(pending.right(), box.right()),
                                 qMax(pending.bottom(), box.bottom())));
}

bool FigureCache::canPaint(const QPainter *painter, double scale) const
{
    return enabled && painter->testRenderHint(QPainter::Antialiasing) && scale > 0
           && scale <= maxScale;
}

double FigureCache::scaleOf(const Pose &pose)
{
    // A turned robot's transform gives the view's scale up to rounding in its sines; the
    // images are made at the view's scale itself, as a robot at no turn is drawn.
    return std::round(pose.scale * 1e9) / 1e9;
}

bool FigureCache::offEveryDevice(const Pose &pose)
{
    // A figure this far off cannot land on any device: nothing to paint, and whole pixels
    // would not hold its place.
    return !(std::abs(pose.at.x()) < farthestPixel && std::abs(pose.at.y()) < farthestPixel);
}

std::optional<FigureCache::Placed> FigureCache::placeIn(Scale &entry, QPainter *painter,
                                                        const Pose &pose)
{
    const int step = stepOf(entry, pose.turns);
    painter->setBrush(Qt::NoBrush);
    int shownStep = step;
    if (!entry.headings[size_t(step)].made() && overBuildBudget()) {
        shownStep = nearMadeStep(entry, step);
        if (shownStep < 0)
            return std::nullopt;
        ++standIns;
    }
    const Heading &heading = headingAt(entry, shownStep);
    // Whole device pixels: the images were made with the origin on a pixel corner.
    return Placed{QPoint(qRound(pose.at.x()), qRound(pose.at.y())) + heading.offset, &heading};
}

int FigureCache::nearMadeStep(const Scale &entry, int step)
{
    // Just after a zoom step a frame makes images for a part of the turns; a robot whose own
    // turn is not made yet shows one a few degrees off, at its size and sharp, for a frame or two.
    const int steps = int(entry.headings.size());
    const int reach = steps * nearTurnDegrees / 360;
    for (int off = 1; off <= reach; ++off) {
        for (int candidate : {step + off, step - off}) {
            const int wrapped = (candidate + steps) % steps;
            if (entry.headings[size_t(wrapped)].made())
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

bool FigureCache::standIn(QImage &target, const Scale &wanted, const Pose &pose, const QColor &body,
                          bool colliding)
{
    // The images of the nearest other scale, made to fit: a little soft, for the frames it takes
    // to make this scale's own (just after a zoom step, say).
    const Scale *nearest = nullptr;
    for (const Scale &entry : scales) {
        if (&entry == &wanted || entry.pen != wanted.pen
            || !entry.headings[size_t(stepOf(entry, pose.turns))].made())
            continue;
        if (!nearest
            || std::abs(std::log(entry.scale / wanted.scale))
                   < std::abs(std::log(nearest->scale / wanted.scale)))
            nearest = &entry;
    }
    if (!nearest)
        return false;
    const Heading &heading = nearest->headings[size_t(stepOf(*nearest, pose.turns))];
    const QSize size = heading.mask.size();
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(size.expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    TileBlender::blendFigure(TileBlender::Canvas{scratch.bits(), scratch.bytesPerLine(),
                                                 QRect(QPoint(), size)},
                             TileBlender::Blit{QPoint(), &heading, qPremultiply(body.rgba()),
                                               colliding});

    QPainter &painter = painterOn(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double factor = wanted.scale / nearest->scale;
    QTransform fit = QTransform::fromTranslate(pose.at.x(), pose.at.y());
    fit.scale(factor, factor);
    painter.setWorldTransform(fit);
    const QRectF part(QPointF(heading.offset), QSizeF(size));
    painter.drawImage(part, scratch, QRectF(QPointF(), part.size()));
    // Grown and clipped before whole pixels are taken: a stand-in from a far smaller scale
    // can reach past what an int holds.
    const QRectF touched = fit.mapRect(part).adjusted(-1, -1, 1, 1) & QRectF(target.rect());
    pending |= touched.toAlignedRect();
    ++standIns;
    return true;
}

QPainter &FigureCache::painterOn(QImage &target)
{
    // What the painter draws comes after every figure queued so far, on clear pixels.
    blender.blendQueued();
    if (!layerPainter) {
        blender.clearTilesNotHolding(target.rect());
        layerPainter = std::make_unique<QPainter>(&target);
        layerPainter->setRenderHint(QPainter::Antialiasing);
    }
    return *layerPainter;
}

void FigureCache::drawIntoLayer(QImage &target, const QTransform &world, const QPen &pen,
                                const QColor &body, bool colliding)
{
    // Into the layer, not onto the view, so that the robot keeps its place in the drawing order.
    QPainter &painter = painterOn(target);
    painter.setPen(pen);
    painter.setWorldTransform(world);
    drawing(&painter, body, Layer::Whole, colliding);
    pending
        |= world.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(target.rect());
}

const FigureCache::Heading &FigureCache::headingAt(Scale &entry, int step)
{
    Heading &heading = entry.headings[size_t(step)];
    if (!heading.made()) {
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
std::vector<FigureImages::Span> FigureCache::spansOf(const Heading &heading)
{
    using Span = FigureImages::Span;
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
            spans[size_t(y)] = Span{int16_t(first / 4 * 4),
                                    int16_t(qMin((last + 4) / 4 * 4, heading.mask.width()))};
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
    const qint64 bytes = heading.mask.sizeInBytes() + heading.over[0].sizeInBytes()
                         + heading.over[1].sizeInBytes()
                         + qint64(heading.spans.size() * sizeof(FigureImages::Span));
    entry.bytes += bytes;
    totalBytes += bytes;
    if (totalBytes > maxBytes)
        dropLeastRecentlyUsed(entry);
    mostBytes = qMax(mostBytes, totalBytes);
}

void FigureCache::dropLeastRecentlyUsed(const Scale &keep)
{
    // Queued figures may still show images of the scales about to go.
    blender.blendQueued();
    while (totalBytes > maxBytes && &scales.back() != &keep) {
        totalBytes -= scales.back().bytes;
        scales.pop_back();
    }
}

QSize FigureCache::devicePixelExtent(const QPainter *painter)
{
    // From the device's logical pixels to its device pixels, through any offset of the widget
    // in the window it is painted into.
    const QTransform logicalToDevice = painter->worldTransform().inverted()
                                       * painter->deviceTransform();
    const QRectF covered = logicalToDevice.mapRect(
        QRectF(QPointF(), logicalSizeOf(*painter->device())));
    return QSize(int(std::ceil(covered.right())), int(std::ceil(covered.bottom())));
}

QImage &FigureCache::layerFor(const QPainter *painter)
{
    // Asked once a frame: the extent takes an inverted transform and, for a widget, its screen.
    if (painter->device() != frameDevice) {
        frameDevice = painter->device();
        frameExtent = devicePixelExtent(painter);
    }
    if (layer.width() < frameExtent.width() || layer.height() < frameExtent.height()) {
        layerPainter.reset();
        layer = QImage(qMax(layer.width(), frameExtent.width()),
                       qMax(layer.height(), frameExtent.height()),
                       QImage::Format_ARGB32_Premultiplied);
        pending = QRect();
        blender.setLayer(&layer);
    }
    return layer;
}

std::optional<TileBlender::Canvas> FigureCache::pixelsUnder(QPainter *painter)
{
    // Only where blending by hand is what the painter would do: onto an image's own pixels,
    // opaque or premultiplied, source over at full opacity, within one rectangle.
    QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter->hasClipping()
        || painter->opacity() != 1
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(device);
    // A shared image would be copied by asking for its bits, away from the painter's.
    if (!image->isDetached()
        || (image->format() != QImage::Format_RGB32
            && image->format() != QImage::Format_ARGB32_Premultiplied))
        return std::nullopt;
    // The part being painted (a widget's, in the window's image), in device pixels.
    const QRegion allowed = engine->systemClip();
    if (allowed.rectCount() > 1)
        return std::nullopt;
    const QRect area = (allowed.isEmpty() ? image->rect() : allowed.boundingRect())
                           .intersected(image->rect())
                           .intersected(layer.rect());
    if (area.isEmpty())
        return std::nullopt;
    return TileBlender::Canvas{image->bits() + area.top() * image->bytesPerLine() + area.left() * 4,
                               image->bytesPerLine(), area};
}

void FigureCache::flush(QPainter *painter)
{
    frameDevice = nullptr;
    // Nothing of the frame in the layer yet: the figures go straight onto the device's pixels,
    // without a pass of the whole layer over them.
    if (!blender.anyTileHolds()) {
        if (const std::optional<TileBlender::Canvas> device = pixelsUnder(painter)) {
            blender.blendQueuedOnto(*device);
            finishFrame();
            return;
        }
    }
    blender.blendQueued();
    layerPainter.reset();
    if (!pending.isEmpty()) {
        blender.clearTilesNotHolding(pending);
        // The layer is in device pixels: put it on them one to one.
        const QTransform world = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->setWorldTransform(painter->deviceTransform().inverted());
        painter->drawImage(pending.topLeft(), layer, pending);
        painter->setWorldTransform(world);
    }
    finishFrame();
}

void FigureCache::finishFrame()
{
    buildingTime.invalidate();
    pending = QRect();
    blender.startFrame();
}
