#pragma once

#include "link/protocol.h"
#include "render/figurecache.h"
#include "scene/bodycolouring.h"
#include "scene/collisiongrid.h"
#include "scene/trails.h"

#include <QColor>
#include <QGraphicsScene>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class Robot;
class RobotHolder;

// The scene of all robots, indexed by robot number and created on first sight. Robots are its
// items for their place, shape and fields, but the scene draws them itself, only those in
// view, from its own grid: Qt's walk over every item would cost each frame what the whole
// swarm counts. They are kept out of that walk as children of one hidden item.
class Viewer : public QGraphicsScene
{
public:
    // A record names its robot, and the scene fills every gap below a new number, so a
    // single hostile or broken record must not be able to make it allocate without bound:
    // the server link drops records whose number is not below this limit.
    static constexpr uint32_t maxRobots = protocol::maxRobots;

    // Milliseconds since the epoch: what records are stamped with and staleness is judged by.
    using Clock = std::function<qint64()>;

    Viewer();
    ~Viewer() override;

    // What staleness is judged by: the moment shown, which is the clock's while live.
    qint64 nowMs() const { return moment ? *moment : paintingAtMs ? *paintingAtMs : clock(); }
    // The instant records arrive at, whatever moment is shown.
    qint64 liveMs() const { return clock(); }
    // Shows a moment of the past, staleness judged against it; none: live again.
    void setMoment(std::optional<qint64> ms);
    bool isLive() const { return !moment; }
    // Every robot not marked kept (by number; beyond the marks, none is) without data and out
    // of sight: what rebuilding a moment leaves of robots it did not hear of.
    void forgetRecordsExcept(const std::vector<bool> &kept);
    // Parks every robot stale at `ms` as a paint would, but without drawing it once more: a
    // moment jumped to shows none of them.
    void parkStaleAt(qint64 ms);
    // Shown: the robot's last record is at most a second old, by the scene's clock. Everything
    // that finds, fits, counts or marks robots asks this, whether the robot was painted since
    // or not (a robot parks itself only when painted, and one out of view is not).
    bool isShown(const Robot &robot) const;
    // Calls visit(robot) for each robot shown, in number order.
    void forEachShown(const std::function<void(const Robot &)> &visit) const;
    // Where the figures of the robots shown are; null when none is.
    QRectF shownArea() const;
    // Tests put a clock of their own here, so that staleness does not hang on the machine's pace.
    void setClock(Clock newClock) { clock = std::move(newClock); }

    // Returns robot n, creating it and every missing lower number first.
    // Precondition: n < maxRobots.
    Robot *robotAt(uint32_t n);

    // Whether the robot's body rectangle meets another robot's: exactly what
    // collidingItems(robot, Qt::IntersectsItemShape) tells, at a fraction of its cost.
    bool collides(const Robot *robot) const { return collisions.collides(robot); }
    // Keeps the grid current and asks the views to repaint where the robot was and is.
    void robotMoved(const Robot *robot);
    // Brings the collision grid's cells up to the moves since: called once a batch of records
    // is applied, so that the frame after does not pay for them. Left to itself, the grid does
    // it when next asked.
    void settleMoves() { collisions.settle(); }
    // How long the robots and what is drawn with them took to paint last time, in ms.
    qint64 lastPaintMs() const { return lastPaint; }
    // While held, the views hear of no move; on release, of every move since. Records applied
    // in slices, with input handled between them, so come to the screen together.
    void holdRepaints(bool held);
    // The work collision answers have cost so far, in bodies compared.
    uint64_t collisionComparisons() const { return collisions.comparisons(); }
    void forgetRobot(const Robot *robot) { collisions.remove(robot); }

    // What render(painter, target, source, Qt::IgnoreAspectRatio) draws, for a scene whose
    // only items are its robots (which it draws itself), without render's walk of the items.
    void renderOwnDrawing(QPainter *painter, const QRectF &target, const QRectF &source);

    // The robots with data whose figure, at this view scale, may reach into the area, in the
    // order they are drawn (by number, the highest on top).
    const std::vector<Robot *> &robotsNear(const QRectF &area, double viewScale) const;

    QVector<Robot *> robots;

protected:
    // Puts the frame's figures from the figure cache on the view, above every robot.
    void drawForeground(QPainter *painter, const QRectF &rect) override;

public:
    // Ready images of the figure at the scales it is shown at.
    FigureCache figures;
    // Where robots have been, for those whose trails are on.
    Trails trails;
    // The colour of robots' bodies, and its legend.
    BodyColouring colouring;
    // Something drawn with the robots, in scene coordinates: the painter's transform is the
    // view's, the area is the part of the scene exposed.
    using Layer = std::function<void(QPainter *painter, const QRectF &exposed)>;
    // Under every robot (a grid, say), and over them (a selection mark, a measured line). Both
    // are the foreground's: a view with a background brush of its own never draws the scene's.
    std::vector<Layer> underlays;
    std::vector<Layer> overlays;

private:
    // What a frame learns of a robot in view before its collisions are known.
    struct Sighting
    {
        // Its figure placed from the cache's images, if it can be.
        std::optional<FigureCache::Placed> placed;
        // Where it stands before the frame may park it.
        QPointF centre;
        qreal degrees;
        // What the robot's look tells: its body's colour, and whether this paint parks it.
        QColor body;
        bool stale;
        uint32_t number;
    };
    Sighting sightingOf(QPainter *painter, const QTransform &device, const Robot &robot);
    void drawRobots(QPainter *painter, const QRectF &exposed);
    void repaintLater(const QRectF &area);
    void growSceneRect(const QRectF &area);
    // Asks for the memory of the robots made since the last call, and of Qt's data of them, to
    // be backed by huge pages.
    void packNewRobots();

    CollisionGrid collisions;
    Clock clock;
    std::optional<qint64> moment;
    // The instant the robots being painted are judged at, while a frame paints them.
    std::optional<qint64> paintingAtMs;
    // Where robots moved since the views were last told, told once per turn of the event loop.
    QRectF movedArea;
    bool repaintQueued = false;
    bool repaintsHeld = false;
    qint64 lastPaint = 0;
    // The robots, from the first, whose memory has been packed.
    int packedRobots = 0;
    // The parent of every robot; the scene owns it, as it owns every item.
    RobotHolder *holder = nullptr;
    // Every place a robot's figure has reached: the scene's area, grown as Qt grows it.
    QRectF reachedArea;
    // What robotsNear found last, kept to spare an allocation per frame.
    mutable std::vector<const Robot *> found;
    mutable std::vector<Robot *> near;
    // The robots of the frame being painted, as robotsNear found them.
    std::vector<Sighting> seen;
};
