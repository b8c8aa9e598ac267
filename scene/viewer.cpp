#include "scene/viewer.h"

#include "scene/robot.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

Viewer::Viewer()
    : figures(&Robot::drawLayer, Robot::figureBounds)
    , clock(&QDateTime::currentMSecsSinceEpoch)
{
    // Robots move all the time; a spatial index would be rebuilt on every record.
    // Painting walks the items, and collisions have a grid of their own.
    setItemIndexMethod(NoIndex);
}

Viewer::~Viewer()
{
    // The table only refers to the robots; the scene's item list owns them.
    const QList<QGraphicsItem *> allItems = items();
    for (QGraphicsItem *item : allItems)
        delete item;
    robots.clear();
}

void Viewer::drawForeground(QPainter *painter, const QRectF &)
{
    // Trails on the items drawn so far, the cached figures over them.
    if (trails.anyOn())
        trails.draw(painter);
    figures.flush(painter);
    if (overlay)
        overlay(painter);
}

bool Viewer::isShown(const Robot &robot) const
{
    return robot.isFresh(nowMs());
}

QRectF Viewer::shownArea() const
{
    // Edges compared one by one: far off, a figure's box is too small for doubles to tell its
    // sides apart, and uniting rectangles would skip it as empty.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const Robot *robot : robots) {
        if (!isShown(*robot))
            continue;
        const QRectF box = robot->sceneBoundingRect();
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    }
    return left > right ? QRectF() : QRectF(QPointF(left, top), QPointF(right, bottom));
}

Robot *Viewer::robotAt(uint32_t n)
{
    Q_ASSERT(n < maxRobots);
    for (uint32_t i = uint32_t(robots.size()); i <= n; ++i) {
        auto *robot = new Robot;
        robot->hasData = false;
        robot->id = i;
        robots.append(robot);
        addItem(robot);
    }
    return robots[int(n)];
}
