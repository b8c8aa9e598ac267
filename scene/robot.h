#pragma once

#include "link/protocol.h"
#include "render/figurecache.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QGraphicsItem>
#include <QTransform>

#include <array>
#include <cstdint>

class Viewer;

// One simulated robot as a small figure: oval body, eyes, nose, ears and tail.
// A plain holder of the latest record's state, written directly by the server link.
class Robot : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };

    Robot();
    ~Robot() override;

    int type() const override { return Type; }

    // The instant, in milliseconds since the epoch, after which the robot is stale: once the
    // clock has passed it, the next paint parks the robot.
    qint64 staleAfterMs() const { return staleAfterMs(lastUpdate.toMSecsSinceEpoch()); }
    static qint64 staleAfterMs(qint64 recordMs) { return recordMs + staleAfterSeconds * 1000; }
    // Whether the robot is shown and its last record at most staleAfterSeconds old.
    bool isFresh(qint64 nowMs) const { return hasData && staleAfterMs() >= nowMs; }

    // The transform of a robot standing at `centre`, turned by `degrees`, in the scene: what
    // sceneTransform() holds, built without the item's upkeep for parents and origins: a robot
    // has no origin of its own, and its parent, the scene's holder, stands unmoved at the
    // scene's origin.
    static QTransform placedAt(const QPointF &centre, qreal degrees);

    // pos() and rotation(), kept in the robot as well: a frame and the collision grid read them
    // for every robot, and through the item's private data each read is a trip to memory.
    QPointF standing() const { return standingAt; }
    qreal turned() const { return turnedBy; }

    void setColor(int32_t red, int32_t green, int32_t blue);
    // setPos and setRotation at once: the scene hears of the move once, not of each half.
    void moveTo(const QPointF &at, qreal degrees);

    // A carried value (positions 7 to 24) by its field: the members below are filled and read
    // through these, so that only they know which member holds which position.
    int32_t carried(protocol::Field field) const;
    // A flag's field stores whether `value` is not zero.
    void setCarried(protocol::Field field, int32_t value);
    // Every carried value of a record at once, in position order (7 to 24).
    using CarriedValues = std::array<int32_t, protocol::carriedCount>;
    void setCarried(const CarriedValues &values);

    // Where Qt keeps this item's own data: every paint of a view visits it.
    const void *itemDataAt() const { return d_ptr.data(); }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // What a paint of a robot with data shows now, as its scene judges it.
    struct Showing
    {
        QColor body;
        bool colliding;
    };
    // A robot whose records have stopped parks itself here, and this is its last showing: its
    // place must be read before. `viewer`: the robot's scene, null in a plain one.
    Showing showIn(const Viewer *viewer);
    // What showIn finds before it asks about collisions: the body's colour, and whether the
    // robot's records have stopped (showIn then parks it). A frame reads it for every robot
    // while the collisions are worked out beside.
    struct Look
    {
        QColor body;
        bool stale;
    };
    Look lookIn(const Viewer *viewer) const;
    // What a paint does to a robot whose records have stopped: out of sight, without data
    // until its next record, its last record's values kept.
    void park();

    uint32_t id = 0;
    bool hasData = false;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    float x = 0;
    float y = 0;
    float heading = 0;
    int32_t scalar9 = 0;
    int32_t scalar10 = 0;
    int32_t scalar7 = 0;
    int32_t scalar8 = 0;
    bool switch23 = false;
    bool switch24 = false;
    int32_t block11[4] = {};
    int32_t block15[8] = {};
    QDateTime lastUpdate; // the instant of the last record, in UTC; null before the first
    QColor color;

    // Everything the figure draws, in item coordinates.
    static constexpr QRectF figureBounds{-18.5, -22.5, 36.5, 60.5};
    // How far the figure reaches from the robot's centre, turned any way: its farthest corner.
    static constexpr qreal figureReach = 42.27;
    // The body: the robot's shape, used for collisions, and the ellipse drawn in it (whole units).
    static constexpr QRectF bodyRect{-10, -20, 20, 40};
    // Where the ears cross the body: what is left of them in the small form.
    static constexpr QRectF earBand{-10, -12, 20, 16};
    // Below this level of detail a robot is a few pixels tall and is drawn in a cheaper form.
    static constexpr qreal minDetailForFullFigure = 0.2;
    // However far the view zooms out, a robot covers at least a square this wide, in device
    // pixels.
    static constexpr qreal smallestDotPixels = 2;

    // Where a robot waits, out of sight, once its records have stopped.
    static constexpr QPointF parkingPosition{-100, -100};
    // How long a robot stays on screen after its last record.
    static constexpr int staleAfterSeconds = 1;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    // Whether the body rectangle meets another robot's (red ears); asks the robot's scene.
    virtual bool isColliding() const;
    // The whole figure in full, at any size.
    void drawFigure(QPainter *painter, const QColor &body, bool colliding) const;

public:
    // The figure, or a layer of it, in item coordinates, in the form its size on the device
    // calls for: what paint draws directly and what the figure cache makes its images of.
    static void drawLayer(QPainter *painter, const QColor &body, FigureCache::Layer layer,
                          bool colliding);

private:
    static void drawFullLayer(QPainter *painter, const QColor &body, FigureCache::Layer layer,
                              bool colliding);
    static void drawSmallLayer(QPainter *painter, const QColor &body, FigureCache::Layer layer,
                               bool colliding);

    // The scene it stands in when that is a Viewer, found as it enters: asking on every move
    // and paint would cast the scene each time.
    Viewer *viewer = nullptr;
    // Set while moveTo turns the robot before it moves it.
    bool turningBeforeMove = false;
    QPointF standingAt;
    qreal turnedBy = 0;
};
