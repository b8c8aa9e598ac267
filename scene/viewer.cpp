#include "scene/viewer.h"

#include "scene/hugepages.h"
#include "scene/robot.h"
#include "scene/robotholder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

static_assert(Robot::figureReach * Robot::figureReach
                      >= Robot::figureBounds.left() * Robot::figureBounds.left()
                             + Robot::figureBounds.bottom() * Robot::figureBounds.bottom()
                  && Robot::figureReach * Robot::figureReach
                         >= Robot::figureBounds.top() * Robot::figureBounds.top()
                                + Robot::figureBounds.left() * Robot::figureBounds.left(),
              "figureReach reaches the figure's farthest corners");

Viewer::Viewer()
    : figures(&Robot::drawLayer, Robot::figureBounds)
    , clock(&QDateTime::currentMSecsSinceEpoch)
{
    // Robots move all the time; a spatial index would be rebuilt on every record.
    // Painting walks the items, and collisions have a grid of their own.
    setItemIndexMethod(NoIndex);
    holder = new RobotHolder;
    addItem(holder);
}

Viewer::~Viewer()
{
    // The table only refers to the robots; the scene's item list owns them. Deleted one by one
    // from the list items() gives, each would be looked for in the scene's lists: with 65,536
    // robots that took 0.44 s against Qt 6, and clear() takes 28 ms.
    clear();
    robots.clear();
}

void Viewer::renderOwnDrawing(QPainter *painter, const QRectF &target, const QRectF &source)
{
    // Placed as render places the scene: clipped to the target, the source stretched onto it.
    painter->save();
    painter->setClipRect(target, Qt::IntersectClip);
    const QTransform placed = QTransform()
                                  .translate(target.left(), target.top())
                                  .scale(target.width() / source.width(),
                                         target.height() / source.height())
                                  .translate(-source.left(), -source.top());
    painter->setWorldTransform(placed, true);
    drawBackground(painter, source);
    drawForeground(painter, source);
    painter->restore();
}

void Viewer::drawForeground(QPainter *painter, const QRectF &rect)
{
    QElapsedTimer painting;
    painting.start();
    for (const Layer &layer : underlays)
        layer(painter, rect);
    // Trails on the figures drawn directly, the cached figures over them.
    drawRobots(painter, rect);
    if (trails.anyOn())
        trails.draw(painter);
    figures.flush(painter);
    for (const Layer &layer : overlays)
        layer(painter, rect);
    colouring.drawLegend(painter);
    lastPaint = painting.elapsed();
}

// Where a robot's figure lands on the device. A view that only scales and moves, the usual
// one, places it without sines: its turn is the robot's own.
static std::optional<FigureCache::Pose> poseOnDevice(const QTransform &device,
                                                     const QPointF &centre, qreal degrees)
{
    if (device.type() <= QTransform::TxScale && device.m11() == device.m22() && device.m11() > 0
        && std::isfinite(degrees))
        return FigureCache::Pose{device.map(centre), std::fmod(degrees, 360) / 360, device.m11()};
    return FigureCache::poseOf(Robot::placedAt(centre, degrees) * device);
}

Viewer::Sighting Viewer::sightingOf(QPainter *painter, const QTransform &device, const Robot &robot)
{
    const QPointF centre = robot.standing();
    const qreal degrees = robot.turned();
    const std::optional<FigureCache::Pose> pose = poseOnDevice(device, centre, degrees);
    const Robot::Look look = robot.lookIn(this);
    std::optional<FigureCache::Placed> placed;
    if (pose)
        placed = figures.place(painter, *pose);
    return {placed, centre, degrees, look.body, look.stale, robot.id};
}

void Viewer::drawRobots(QPainter *painter, const QRectF &exposed)
{
    const QTransform view = painter->worldTransform();
    // Qt declines to invert a view zoomed out this far (past a millionth), and the area it
    // hands over is then not the scene's: every robot may be in view.
    static const QRectF everywhere(-1e300, -1e300, 2e300, 2e300);
    const QRectF area = qFuzzyIsNull(view.determinant()) ? everywhere : exposed;
    const std::vector<Robot *> &shown = robotsNear(area, std::hypot(view.m11(), view.m12()));
    colouring.follow(shown);
    // The painter's transform is set only for a figure drawn directly: for the whole swarm,
    // setting it, or even building it, costs a frame milliseconds.
    const QTransform device = painter->deviceTransform();
    // One instant for the whole frame: robots are judged alike, and the clock is read once.
    paintingAtMs = nowMs();
    // Their collisions all at once, on both cores, before the paints ask one by one. This core
    // meanwhile learns all else of them, which needs nothing of the collisions: the robots are
    // read in one pass, each a trip to memory with the swarm in view.
    seen.clear();
    collisions.answerFor(shown, [&] {
        for (const Robot *robot : shown)
            seen.push_back(sightingOf(painter, device, *robot));
    });
    for (size_t index = 0; index < shown.size(); ++index) {
        const Sighting &robot = seen[index];
        // A robot parking shows where it stood once more, as its own paint shows it.
        if (robot.stale)
            shown[index]->park();
        const bool colliding = collisions.collidesByNumber(robot.number);
        if (robot.placed) {
            figures.paint(painter, *robot.placed, robot.body, colliding);
            continue;
        }
        // Not placed (drawn directly, or its images not made in time): posed again. Such robots
        // are few (zoomed in that far, few are in view), and keeping every figure's pose cost a
        // frame of the whole swarm what placing beside the answers saved.
        const std::optional<FigureCache::Pose> pose = poseOnDevice(device, robot.centre,
                                                                   robot.degrees);
        if (pose && figures.paint(painter, *pose, robot.body, colliding))
            continue;
        painter->setWorldTransform(Robot::placedAt(robot.centre, robot.degrees) * view);
        Robot::drawLayer(painter, robot.body, FigureCache::Layer::Whole, colliding);
    }
    paintingAtMs.reset();
    painter->setWorldTransform(view);
}

const std::vector<Robot *> &Viewer::robotsNear(const QRectF &area, double viewScale) const
{
    // Zoomed far out, a robot is a dot of a few pixels, which may reach farther than its figure.
    const double reach = std::max(Robot::figureReach, Robot::smallestDotPixels / viewScale);
    const QRectF grown = area.adjusted(-reach, -reach, reach, reach);
    near.clear();
    found.clear();
    if (collisions.collectCentredIn(grown, found)) {
        for (const Robot *robot : found) {
            if (robot->hasData)
                near.push_back(const_cast<Robot *>(robot));
        }
        std::sort(near.begin(), near.end(),
                  [](const Robot *a, const Robot *b) { return a->id < b->id; });
    } else {
        // Most of the swarm is in view: the table is in drawing order already.
        for (Robot *robot : robots) {
            if (robot->hasData && grown.contains(robot->standing()))
                near.push_back(robot);
        }
    }
    return near;
}

namespace {

// QRectF's own containment and union are calls, and these are taken for every record; they
// are for boxes of some size, as the areas a robot sweeps are.
bool holds(const QRectF &outer, const QRectF &inner)
{
    return !outer.isEmpty() && inner.left() >= outer.left() && inner.right() <= outer.right()
           && inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

QRectF joined(const QRectF &one, const QRectF &other)
{
    if (one.isEmpty())
        return other;
    return QRectF(QPointF(std::min(one.left(), other.left()), std::min(one.top(), other.top())),
                  QPointF(std::max(one.right(), other.right()),
                          std::max(one.bottom(), other.bottom())));
}

} // namespace

void Viewer::robotMoved(const Robot *robot)
{
    const QPointF before = collisions.place(robot);
    const QPointF after = robot->standing();
    const double reach = Robot::figureReach;
    const QRectF swept(QPointF(std::min(before.x(), after.x()) - reach,
                               std::min(before.y(), after.y()) - reach),
                       QPointF(std::max(before.x(), after.x()) + reach,
                               std::max(before.y(), after.y()) + reach));
    growSceneRect(swept);
    repaintLater(swept);
}

void Viewer::repaintLater(const QRectF &area)
{
    // A flood of records moves thousands of robots between two turns of the event loop: the
    // views hear of it once, with everything that moved.
    movedArea = joined(movedArea, area);
    if (repaintQueued || repaintsHeld)
        return;
    repaintQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintQueued = false;
            // Held since this was queued: the release tells the views.
            if (repaintsHeld)
                return;
            update(movedArea);
            movedArea = QRectF();
        },
        Qt::QueuedConnection);
}

void Viewer::holdRepaints(bool held)
{
    repaintsHeld = held;
    if (!held && !movedArea.isNull())
        repaintLater(movedArea);
}

void Viewer::growSceneRect(const QRectF &area)
{
    // Left unset, the scene's area is worked out after every update by uniting the bounds of
    // every item, a walk over the whole swarm; the places robots move through grow it alike.
    if (holds(reachedArea, area))
        return;
    reachedArea = joined(reachedArea, area);
    setSceneRect(reachedArea);
}

void Viewer::setMoment(std::optional<qint64> ms)
{
    moment = ms;
    update();
}

void Viewer::forgetRecordsExcept(const std::vector<bool> &kept)
{
    for (Robot *robot : std::as_const(robots)) {
        if (!robot->hasData || (robot->id < kept.size() && kept[robot->id]))
            continue;
        robot->hasData = false;
        robot->lastUpdate = QDateTime();
        robot->setPos(Robot::parkingPosition);
    }
}

void Viewer::parkStaleAt(qint64 ms)
{
    for (Robot *robot : std::as_const(robots)) {
        if (robot->hasData && robot->staleAfterMs() < ms)
            robot->park();
    }
}

bool Viewer::isShown(const Robot &robot) const
{
    return robot.isFresh(nowMs());
}

void Viewer::forEachShown(const std::function<void(const Robot &)> &visit) const
{
    // The moment read once: for 65,536 robots, asking the clock for each took longer than the
    // rest of the walk.
    const qint64 now = nowMs();
    for (const Robot *robot : robots) {
        if (robot->isFresh(now))
            visit(*robot);
    }
}

QRectF Viewer::shownArea() const
{
    // Edges compared one by one: far off, a figure's box is too small for doubles to tell its
    // sides apart, and uniting rectangles would skip it as empty.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    const double reach = Robot::figureReach;
    forEachShown([&](const Robot &robot) {
        // A figure within reach of the edges found so far cannot move them: only those near
        // them are turned, which for 65,536 robots took 5 ms of a walk's 6.
        const QPointF at = robot.pos();
        if (at.x() - reach >= left && at.x() + reach <= right && at.y() - reach >= top
            && at.y() + reach <= bottom)
            return;
        // Qt's own box of an item that moved works its scene transform out through the item's
        // upkeep: twice what this takes.
        const QRectF box = Robot::placedAt(robot.pos(), robot.rotation())
                               .mapRect(robot.boundingRect());
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    });
    return left > right ? QRectF() : QRectF(QPointF(left, top), QPointF(right, bottom));
}

namespace {

// Robots are made in runs; the memory of each run this long is put in huge pages, when its
// robots lie no further apart than this on average (one small page each).
constexpr int robotsPerPacking = 4096;
constexpr uintptr_t widestPackedSpacing = 4096;

} // namespace

Robot *Viewer::robotAt(uint32_t n)
{
    Q_ASSERT(n < maxRobots);
    if (n < uint32_t(robots.size()))
        return robots[int(n)];
    // Set before any update asks for it: new robots stand at the origin.
    growSceneRect(Robot::figureBounds);
    for (uint32_t i = uint32_t(robots.size()); i <= n; ++i) {
        auto *robot = new Robot;
        robot->hasData = false;
        robot->id = i;
        // Kept out of Qt's walk over items: the scene draws its robots itself. Made a child of
        // the hidden holder, which adds it to the scene: a paint's visit of the top-level items
        // stops there, and Qt does not sort them all again on the next paint after each robot
        // added, tens of milliseconds a frame while a swarm arrives.
        robot->setVisible(false);
        robots.append(robot);
        robot->setParentItem(holder);
    }
    if (robots.size() - packedRobots >= robotsPerPacking)
        packNewRobots();
    return robots[int(n)];
}

void Viewer::packNewRobots()
{
    // Every record writes its robot and Qt's data of it, and after each round of moves Qt resets
    // its dirty state of every child of the holder: tens of megabytes, in small pages mostly
    // missing the processor's cache of page addresses. Packed, a 1:1 frame at 65,536 robots
    // turning took 10-11 ms against 11-18. The two are packed apart: an allocator may keep
    // objects of different sizes far from each other.
    const auto packRun = [this](const auto &partOf) {
        uintptr_t from = std::numeric_limits<uintptr_t>::max();
        uintptr_t to = 0;
        for (int i = packedRobots; i < robots.size(); ++i) {
            const auto at = reinterpret_cast<uintptr_t>(partOf(robots[i]));
            from = std::min(from, at);
            to = std::max(to, at + 1);
        }
        // Made among other memory, far apart, they are not worth it: only dense runs are.
        if (to - from <= uintptr_t(robots.size() - packedRobots) * widestPackedSpacing)
            backWithHugePages(from, to);
    };
    packRun([](const Robot *robot) { return static_cast<const void *>(robot); });
    packRun([](const Robot *robot) { return robot->itemDataAt(); });
    packedRobots = robots.size();
}
