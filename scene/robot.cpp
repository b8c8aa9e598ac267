#include "scene/robot.h"

#include "scene/viewer.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <utility>

namespace {

QPainterPath tailPath()
{
    QPainterPath tail(QPointF(0, 20));
    tail.cubicTo(-5, 22, -5, 22, 0, 25);
    tail.cubicTo(5, 27, 5, 32, 0, 30);
    tail.cubicTo(-5, 32, -5, 42, 0, 35);
    return tail;
}

// The member of a robot (const or not) holding an integer carried value, or null.
template <typename AnyRobot>
auto integerSlot(AnyRobot &robot, protocol::Field field) -> decltype(&robot.scalar7)
{
    using namespace protocol;
    switch (field) {
    case Tick:
        return &robot.scalar7;
    case Speed:
        return &robot.scalar8;
    case TurnRate:
        return &robot.scalar9;
    case Battery:
        return &robot.scalar10;
    default:
        break;
    }
    if (field >= WallAhead && field <= WallLeft)
        return &robot.block11[field - WallAhead];
    if (field >= Light0 && field <= Light315)
        return &robot.block15[field - Light0];
    return nullptr;
}

// The member holding a flag's carried value, or null.
template <typename AnyRobot>
auto flagSlot(AnyRobot &robot, protocol::Field field) -> decltype(&robot.switch23)
{
    if (field == protocol::Bumped)
        return &robot.switch23;
    if (field == protocol::Carrying)
        return &robot.switch24;
    return nullptr;
}

void storeCarried(Robot &robot, protocol::Field field, int32_t value)
{
    if (bool *flag = flagSlot(robot, field))
        *flag = value != 0;
    else if (int32_t *integer = integerSlot(robot, field))
        *integer = value;
}

// Stores each carried value by its position known at compile time: each goes straight to its
// member, without looking its field up.
template <int... offsets>
void storeEachCarried(Robot &robot, const Robot::CarriedValues &values,
                      std::integer_sequence<int, offsets...>)
{
    (storeCarried(robot, protocol::fields[protocol::firstCarried + offsets].field,
                  values[size_t(offsets)]),
     ...);
}

} // namespace

Robot::Robot()
{
    // The start colour is never drawn (no record, no figure); it only has to be a colour.
    QRandomGenerator *random = QRandomGenerator::global();
    const int startBlue = random->bounded(256);
    const int startGreen = random->bounded(256);
    const int startRed = random->bounded(256);
    color.setRgb(startRed, startGreen, startBlue, 255);
    // The scene keeps its collision grid current from these notifications.
    setFlag(ItemSendsGeometryChanges);
    setRotation(0);
}

Robot::~Robot() = default;

QTransform Robot::placedAt(const QPointF &centre, qreal degrees)
{
    // As the item builds it: moved, then turned about its origin by QTransform::rotate's own
    // sine and cosine (exact quarter and half turns, one conversion to radians otherwise),
    // set straight into the matrix. Building it by rotate took as long again as the sines,
    // and the collision grid builds one for every record that turns its robot.
    if (degrees == 0)
        return QTransform::fromTranslate(centre.x(), centre.y());
    qreal sine = 0;
    qreal cosine = 0;
    if (degrees == 90 || degrees == -270) {
        sine = 1;
    } else if (degrees == 270 || degrees == -90) {
        sine = -1;
    } else if (degrees == 180) {
        cosine = -1;
    } else {
        const qreal radians = qreal(0.017453292519943295769) * degrees;
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }
    return QTransform(cosine, sine, -sine, cosine, centre.x(), centre.y());
}

void Robot::setColor(int32_t newRed, int32_t newGreen, int32_t newBlue)
{
    red = newRed;
    green = newGreen;
    blue = newBlue;
    // Out-of-range components leave the colour invalid while the fields keep what was sent;
    // checked here so that a bad stream does not flood the log with Qt's warning.
    const auto inRange = [](int32_t component) { return component >= 0 && component <= 255; };
    if (inRange(red) && inRange(green) && inRange(blue))
        color.setRgb(red, green, blue, 255);
    else
        color = QColor();
}

int32_t Robot::carried(protocol::Field field) const
{
    if (const bool *flag = flagSlot(*this, field))
        return *flag;
    const int32_t *integer = integerSlot(*this, field);
    return integer ? *integer : 0;
}

void Robot::setCarried(protocol::Field field, int32_t value)
{
    storeCarried(*this, field, value);
}

void Robot::setCarried(const CarriedValues &values)
{
    storeEachCarried(*this, values, std::make_integer_sequence<int, protocol::carriedCount>());
}

QRectF Robot::boundingRect() const
{
    return figureBounds;
}

QPainterPath Robot::shape() const
{
    QPainterPath path;
    path.addRect(bodyRect);
    return path;
}

void Robot::moveTo(const QPointF &at, qreal degrees)
{
    // Standing still, the turn is all there is to hear of.
    turningBeforeMove = at != standingAt;
    setRotation(degrees);
    turningBeforeMove = false;
    setPos(at);
}

QVariant Robot::itemChange(GraphicsItemChange change, const QVariant &value)
{
    const auto tellScene = [this] {
        if (viewer)
            viewer->robotMoved(this);
    };
    switch (change) {
    case ItemSceneChange:
        if (viewer)
            viewer->forgetRobot(this);
        break;
    // Qt ignores what a notice after the change returns: an empty value spares copying the one
    // given, twice for every record. The item holds the new value already, read more cheaply
    // there than out of the variant.
    case ItemRotationHasChanged:
        turnedBy = rotation();
        if (!turningBeforeMove)
            tellScene();
        return QVariant();
    case ItemPositionHasChanged:
        standingAt = pos();
        tellScene();
        return QVariant();
    case ItemSceneHasChanged:
        viewer = dynamic_cast<Viewer *>(scene());
        tellScene();
        break;
    default:
        break;
    }
    return QGraphicsItem::itemChange(change, value);
}

void Robot::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!hasData)
        return;
    // Robots stand in a Viewer; the benchmarks' reference robots in plain scenes.
    const Showing showing = showIn(viewer);
    if (!viewer || !viewer->figures.paint(painter, showing.body, showing.colliding))
        drawLayer(painter, showing.body, FigureCache::Layer::Whole, showing.colliding);
}

Robot::Showing Robot::showIn(const Viewer *viewer)
{
    const Look look = lookIn(viewer);
    // Parked now, but this paint still draws the figure one last time.
    if (look.stale)
        park();
    return {look.body, isColliding()};
}

Robot::Look Robot::lookIn(const Viewer *viewer) const
{
    // In milliseconds since the epoch: the same test as lastUpdate + 1 s < now, without
    // building date-times or consulting the time zone on every paint.
    const qint64 now = viewer ? viewer->nowMs() : QDateTime::currentMSecsSinceEpoch();
    return {viewer ? viewer->colouring.bodyColour(*this) : color, staleAfterMs() < now};
}

void Robot::park()
{
    setPos(parkingPosition);
    hasData = false;
}

bool Robot::isColliding() const
{
    Q_ASSERT(viewer);
    return viewer && viewer->collides(this);
}

void Robot::drawFigure(QPainter *painter, const QColor &body, bool colliding) const
{
    drawFullLayer(painter, body, FigureCache::Layer::Whole, colliding);
}

void Robot::drawLayer(QPainter *painter, const QColor &body, FigureCache::Layer layer,
                      bool colliding)
{
    // Judged in device pixels, as the figure cache makes its images: drawn directly or from
    // the cache, a robot takes the same form on a screen of any scaling.
    const qreal detail = QStyleOptionGraphicsItem::levelOfDetailFromTransform(
        painter->deviceTransform());
    if (detail < minDetailForFullFigure)
        drawSmallLayer(painter, body, layer, colliding);
    else
        drawFullLayer(painter, body, layer, colliding);
}

void Robot::drawFullLayer(QPainter *painter, const QColor &body, FigureCache::Layer layer,
                          bool colliding)
{
    if (layer == FigureCache::Layer::BodyFill) {
        // The body's coverage alone, which the cache tints with each robot's colour.
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        painter->drawEllipse(bodyRect.toRect());
        return;
    }
    // No pen is set: outlines use whatever pen the view hands over.
    painter->setBrush(layer == FigureCache::Layer::Whole ? QBrush(body, Qt::SolidPattern)
                                                         : QBrush(Qt::NoBrush));
    painter->drawEllipse(bodyRect.toRect());

    painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter->drawEllipse(QRect(-10, -17, 8, 8));
    painter->drawEllipse(QRect(2, -17, 8, 8));

    painter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter->drawEllipse(QRectF(-2, -22, 4, 4));
    painter->drawEllipse(QRectF(-8, -17, 4, 4));
    painter->drawEllipse(QRectF(4, -17, 4, 4));

    painter->setBrush(QBrush(colliding ? Qt::red : Qt::darkYellow, Qt::SolidPattern));
    painter->drawEllipse(QRect(-17, -12, 16, 16));
    painter->drawEllipse(QRect(1, -12, 16, 16));

    static const QPainterPath tail = tailPath();
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tail);
}

void Robot::drawSmallLayer(QPainter *painter, const QColor &body, FigureCache::Layer layer,
                           bool colliding)
{
    // A few pixels tall, eyes, nose and tail vanish and an ellipse looks like its box: the
    // body in its colour, crossed by a band in the ear colour. Smoothing two pixels buys
    // nothing but a blur.
    const bool smooth = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor bodyFill = layer == FigureCache::Layer::BodyFill ? QColor(Qt::white) : body;
    const QTransform device = painter->deviceTransform();
    if (bodyRect.height() * std::hypot(device.m11(), device.m12()) >= smallestDotPixels) {
        if (layer != FigureCache::Layer::OverBody)
            painter->fillRect(bodyRect, bodyFill);
        if (layer != FigureCache::Layer::BodyFill)
            painter->fillRect(earBand, colliding ? Qt::red : Qt::darkYellow);
    } else if (layer != FigureCache::Layer::OverBody) {
        // Zoomed out so far that the body is less than a dot (a swarm spread over 1e30,
        // fitted), the robot is a dot all the same, or the view would look empty: a square of
        // device pixels around its centre.
        const QTransform world = painter->worldTransform();
        const QPointF at = device.map(QPointF(0, 0));
        painter->setWorldTransform(QTransform());
        painter->setWorldTransform(painter->deviceTransform().inverted());
        const double half = smallestDotPixels / 2;
        painter->fillRect(QRectF(at.x() - half, at.y() - half, 2 * half, 2 * half), bodyFill);
        painter->setWorldTransform(world);
    }
    painter->setRenderHint(QPainter::Antialiasing, smooth);
}
