#include "scene/trails.h"

#include "render/logicalsize.h"
#include "render/pixelblend.h"
#include "render/plotter.h"
#include "render/worksharer.h"
#include "scene/robot.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>

using pixelblend::byteMul;

namespace {

// Fewer trails than this are plotted on one core: the hand-over would cost more than it saves.
constexpr size_t trailsWorthAThread = 256;

} // namespace

void Trails::setAll(bool on)
{
    everyRobot = on;
    ++generation;
    if (on)
        return;
    // The robots chosen one by one keep theirs.
    for (size_t slot = trails.size(); slot-- > 0;) {
        if (!chosen.contains(trails[slot].robotNumber))
            remove(trails[slot].robotNumber);
    }
}

void Trails::setFor(int robotNumber, bool on)
{
    ++generation;
    if (on) {
        chosen.insert(robotNumber);
    } else {
        chosen.remove(robotNumber);
        if (!everyRobot)
            remove(robotNumber);
    }
}

Trails::Trail &Trails::trailOf(int robotNumber)
{
    const auto [found, isNew] = slotOf.try_emplace(robotNumber, trails.size());
    if (isNew) {
        trails.emplace_back();
        trails.back().robotNumber = robotNumber;
    }
    return trails[found->second];
}

void Trails::remove(int robotNumber)
{
    const auto found = slotOf.find(robotNumber);
    if (found == slotOf.end())
        return;
    // The last trail fills the gap, and its slot is told.
    const size_t slot = found->second;
    slotOf.erase(found);
    if (slot + 1 != trails.size()) {
        trails[slot] = trails.back();
        slotOf[trails[slot].robotNumber] = slot;
    }
    trails.pop_back();
}

void Trails::sample(const QVector<Robot *> &robots, qint64 nowMs)
{
    ++samples;
    ++generation;
    const auto take = [this, nowMs](const Robot *robot) {
        if (!robot->isFresh(nowMs))
            return;
        Trail &trail = trailOf(int(robot->id));
        trail.points[size_t(trail.next)] = robot->pos();
        trail.taken[size_t(trail.next)] = samples;
        trail.next = (trail.next + 1) % samplesKept;
        trail.held = qMin(trail.held + 1, samplesKept);
        trail.colour = robot->color.rgb();
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        for (int i = 0; i < trail.held; ++i) {
            const QPointF &point = trail.points[size_t(i)];
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
        trail.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    };
    if (everyRobot) {
        for (const Robot *robot : robots)
            take(robot);
    } else {
        for (int number : qAsConst(chosen)) {
            if (number < robots.size())
                take(robots[number]);
        }
    }
}

void Trails::clearSamples()
{
    trails.clear();
    slotOf.clear();
    ++generation;
}

int Trails::length(int robotNumber) const
{
    const auto found = slotOf.find(robotNumber);
    return found == slotOf.end() ? 0 : trails[found->second].held;
}

void Trails::draw(QPainter *painter)
{
    // At the device's own pixels: on a scaled screen a logical pixel is several, and a line
    // plotted a logical pixel wide would stand in steps of them.
    const QTransform sceneToLogical = painter->worldTransform();
    const double ratio = painter->device()->devicePixelRatioF();
    const QTransform sceneToDevice = sceneToLogical * QTransform::fromScale(ratio, ratio);
    const QRect deviceRect(QPoint(), (logicalSizeOf(*painter->device()) * ratio).toSize());
    if (picture.size() != deviceRect.size() || pictureTransform != sceneToDevice
        || pictureGeneration != generation) {
        if (picture.size() != deviceRect.size()) {
            picture = QImage(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            pictureDrawn = QRect();
        }
        picture.setDevicePixelRatio(ratio);
        lineWidth = std::max(1, int(std::lround(ratio)));
        plotAll(deviceRect, sceneToDevice);
        pictureTransform = sceneToDevice;
        pictureGeneration = generation;
    }
    if (pictureDrawn.isEmpty())
        return;
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(pictureDrawn.topLeft()) / ratio, picture, pictureDrawn);
    painter->setWorldTransform(sceneToLogical);
}

void Trails::plotAll(const QRect &deviceRect, const QTransform &sceneToDevice)
{
    // Two bands of rows, one on each core: a trail that crosses between them is walked by
    // both, each plotting only its own rows, so each pixel sees the trails in the same order.
    // The plotters are made here: asking the picture for its pixels writes to it.
    const int middle = deviceRect.height() / 2;
    std::array<Plotter, 2> bands{Plotter(picture, 0, middle),
                                 Plotter(picture, middle, deviceRect.height())};
    splitWork(bands.size(), trails.size() >= trailsWorthAThread, [&](size_t first, size_t end) {
        for (size_t band = first; band < end; ++band)
            plotBand(bands[band], deviceRect, sceneToDevice);
    });
    pictureDrawn = bands[0].touched() | bands[1].touched();
}

void Trails::plotBand(Plotter &plotter, const QRect &deviceRect, QTransform sceneToDevice)
{
    plotter.clear(pictureDrawn);
    // A view shows the scene upright: scale and shift alone, without QTransform's checks per point.
    const bool upright = sceneToDevice.type() <= QTransform::TxScale;
    const auto toDevice = [&](QPointF p) {
        const QPointF at = upright ? QPointF(p.x() * sceneToDevice.m11() + sceneToDevice.dx(),
                                             p.y() * sceneToDevice.m22() + sceneToDevice.dy())
                                   : sceneToDevice.map(p);
        // Far off points are clamped: they are only ever outside the picture.
        return QPoint(int(std::floor(std::clamp(at.x(), -1e6, 1e6))),
                      int(std::floor(std::clamp(at.y(), -1e6, 1e6))));
    };
    // Trails wholly out of the band are passed over by their bounds, a pixel's margin around.
    const QRectF shown = sceneToDevice.inverted().mapRect(
        QRectF(plotter.rows().adjusted(-1, -1, 1, 1)));
    std::array<QPoint, samplesKept> device;
    for (const Trail &trail : trails) {
        // Not QRectF::intersects: a trail along an axis has bounds of no width or height.
        const QRectF &box = trail.bounds;
        if (trail.held < 2 || box.left() > shown.right() || box.right() < shown.left()
            || box.top() > shown.bottom() || box.bottom() < shown.top())
            continue;
        const int first = (trail.next - trail.held + samplesKept) % samplesKept;
        for (int i = 0; i < trail.held; ++i)
            device[size_t(i)] = toDevice(trail.points[size_t((first + i) % samplesKept)]);
        for (int i = 1; i < trail.held; ++i) {
            const size_t at = size_t((first + i) % samplesKept);
            const size_t before = size_t((first + i - 1) % samplesKept);
            const uint32_t age = samples - trail.taken[at];
            // Consecutive samples only: a gap (the robot was not shown) breaks the line, and so
            // does a jump longer than the picture (a robot that came back elsewhere).
            if (trail.taken[at] != trail.taken[before] + 1 || age >= uint32_t(samplesKept)
                || (device[size_t(i)] - device[size_t(i - 1)]).manhattanLength()
                       > deviceRect.width() + deviceRect.height())
                continue;
            const uint alpha = uint(255 * (samplesKept - age) / samplesKept);
            plotter.wideLine(device[size_t(i - 1)], device[size_t(i)],
                             byteMul(trail.colour | 0xff000000u, alpha), lineWidth);
        }
    }
}
