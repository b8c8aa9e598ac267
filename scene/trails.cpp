#include "scene/trails.h"

#include "scene/pixelblend.h"
#include "scene/robot.h"

#include <QImage>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using pixelblend::byteMul;

// Pixels of a layer, each blended under what it already holds, with the bounds of those touched.
class Plotter
{
public:
    explicit Plotter(QImage &layer)
        : bits(layer.bits())
        , stride(layer.bytesPerLine())
        , width(layer.width())
        , height(layer.height())
    {
    }

    // A line of single pixels from one point to the next, the first point left out (the
    // segment before has it).
    void line(QPoint from, QPoint to, uint colour)
    {
        const int dx = to.x() - from.x();
        const int dy = to.y() - from.y();
        const int steps = std::max(std::abs(dx), std::abs(dy));
        if (steps == 0)
            return;
        // Fixed point, 16 bits of fraction: no division or rounding per pixel.
        const int64_t stepX = (int64_t(dx) << 16) / steps;
        const int64_t stepY = (int64_t(dy) << 16) / steps;
        int64_t x = (int64_t(from.x()) << 16) + 0x8000;
        int64_t y = (int64_t(from.y()) << 16) + 0x8000;
        for (int i = 0; i < steps; ++i) {
            x += stepX;
            y += stepY;
            plot(int(x >> 16), int(y >> 16), colour);
        }
    }

    void plot(int x, int y, uint colour)
    {
        if (uint(x) >= uint(width) || uint(y) >= uint(height))
            return;
        uint &pixel = reinterpret_cast<uint *>(bits + y * stride)[x];
        pixel += byteMul(colour, 255 - qAlpha(pixel));
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }

    QRect touched() const { return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)); }
    bool outside(const QRect &box) const { return box.right() < 0 || box.bottom() < 0 || box.left() >= width || box.top() >= height; }

private:
    uchar *bits;
    qsizetype stride;
    int width;
    int height;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

} // namespace

void Trails::setAll(bool on)
{
    everyRobot = on;
    if (on)
        return;
    // The robots chosen one by one keep theirs.
    for (auto it = trails.begin(); it != trails.end();)
        it = chosen.contains(it->first) ? std::next(it) : trails.erase(it);
}

void Trails::setFor(int robotNumber, bool on)
{
    if (on) {
        chosen.insert(robotNumber);
    } else {
        chosen.remove(robotNumber);
        if (!everyRobot)
            trails.erase(robotNumber);
    }
}

void Trails::sample(const QVector<Robot *> &robots)
{
    ++samples;
    const auto take = [this](const Robot *robot) {
        if (!robot->hasData)
            return;
        Trail &trail = trails[int(robot->id)];
        trail.points[size_t(trail.next)] = robot->pos();
        trail.taken[size_t(trail.next)] = samples;
        trail.next = (trail.next + 1) % samplesKept;
        trail.held = qMin(trail.held + 1, samplesKept);
        trail.colour = robot->color.rgb();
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

int Trails::length(int robotNumber) const
{
    const auto found = trails.find(robotNumber);
    return found == trails.end() ? 0 : found->second.held;
}

void Trails::drawUnder(QImage &layer, const QTransform &sceneToDevice, QRect &drawn) const
{
    Plotter plotter(layer);
    // A view shows the scene upright: scale and shift alone, without QTransform's checks per point.
    const bool upright = sceneToDevice.type() <= QTransform::TxScale;
    const auto toDevice = [&](QPointF p) {
        const QPointF at = upright ? QPointF(p.x() * sceneToDevice.m11() + sceneToDevice.dx(),
                                             p.y() * sceneToDevice.m22() + sceneToDevice.dy())
                                   : sceneToDevice.map(p);
        // Far off points are clamped: they are only ever outside the layer.
        return QPoint(int(std::floor(std::clamp(at.x(), -1e6, 1e6))), int(std::floor(std::clamp(at.y(), -1e6, 1e6))));
    };
    std::array<QPoint, samplesKept> device;
    for (const auto &[number, trail] : trails) {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        const int first = (trail.next - trail.held + samplesKept) % samplesKept;
        for (int i = 0; i < trail.held; ++i) {
            const QPoint at = toDevice(trail.points[size_t((first + i) % samplesKept)]);
            device[size_t(i)] = at;
            left = std::min(left, at.x());
            right = std::max(right, at.x());
            top = std::min(top, at.y());
            bottom = std::max(bottom, at.y());
        }
        if (trail.held < 2 || plotter.outside(QRect(QPoint(left, top), QPoint(right, bottom))))
            continue;
        for (int i = 1; i < trail.held; ++i) {
            const size_t at = size_t((first + i) % samplesKept);
            const size_t before = size_t((first + i - 1) % samplesKept);
            const uint64_t age = samples - trail.taken[at];
            // Consecutive samples only: a gap (the robot was not shown) breaks the line, and so
            // does a jump longer than the layer (a robot that came back elsewhere).
            if (trail.taken[at] != trail.taken[before] + 1 || age >= uint64_t(samplesKept)
                || (device[size_t(i)] - device[size_t(i - 1)]).manhattanLength() > layer.width() + layer.height())
                continue;
            const uint alpha = uint(255 * (samplesKept - age) / samplesKept);
            plotter.line(device[size_t(i - 1)], device[size_t(i)], byteMul(trail.colour | 0xff000000u, alpha));
        }
    }
    drawn |= plotter.touched();
}
