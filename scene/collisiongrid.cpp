#include "scene/collisiongrid.h"

#include "scene/robot.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Corners = std::array<QPointF, 4>;

// The body rectangle (the robot's shape) in scene coordinates, through the item's own transform.
Corners bodyCorners(const Robot *robot)
{
    const QTransform transform = robot->sceneTransform();
    const QRectF body = Robot::bodyRect;
    return {transform.map(body.topLeft()), transform.map(body.topRight()), transform.map(body.bottomRight()),
            transform.map(body.bottomLeft())};
}

// True when the projections of both rectangles on the normal of edge (from, to) do not meet.
bool separatedAlong(const QPointF &from, const QPointF &to, const Corners &a, const Corners &b)
{
    const QPointF normal(from.y() - to.y(), to.x() - from.x());
    const auto project = [&normal](const Corners &corners, double &low, double &high) {
        low = high = QPointF::dotProduct(corners[0], normal);
        for (size_t i = 1; i < corners.size(); ++i) {
            const double p = QPointF::dotProduct(corners[i], normal);
            low = std::min(low, p);
            high = std::max(high, p);
        }
    };
    double lowA, highA, lowB, highB;
    project(a, lowA, highA);
    project(b, lowB, highB);
    // Touching counts as meeting, as it does for Qt's shape test.
    return highA < lowB || highB < lowA;
}

// Separating-axis test of two convex quadrilaterals.
bool bodiesMeet(const Corners &a, const Corners &b)
{
    for (const Corners *shape : {&a, &b}) {
        for (size_t i = 0; i < 2; ++i) {
            if (separatedAlong((*shape)[i], (*shape)[i + 1], a, b))
                return false;
        }
    }
    return true;
}

} // namespace

int32_t CollisionGrid::cellCoordinate(double sceneCoordinate)
{
    // Far-off robots share the outermost cells; the exact test still tells them apart.
    const double cell = std::floor(sceneCoordinate / cellSize);
    constexpr double limit = std::numeric_limits<int32_t>::max() - 1;
    return int32_t(std::clamp(cell, -limit, limit));
}

int64_t CollisionGrid::cellKey(int32_t column, int32_t row)
{
    return (int64_t(column) << 32) ^ int64_t(uint32_t(row));
}

void CollisionGrid::place(const Robot *robot)
{
    const QPointF at = robot->scenePos();
    const int64_t cell = cellKey(cellCoordinate(at.x()), cellCoordinate(at.y()));
    const auto found = placeOf.constFind(robot);
    if (found != placeOf.constEnd()) {
        if (found->cell == cell)
            return;
        remove(robot);
    }
    std::vector<const Robot *> &members = cells[cell];
    placeOf.insert(robot, {cell, members.size()});
    members.push_back(robot);
}

void CollisionGrid::remove(const Robot *robot)
{
    const auto found = placeOf.find(robot);
    if (found == placeOf.end())
        return;
    const auto cell = cells.find(found->cell);
    std::vector<const Robot *> &members = *cell;
    // Swap-remove keeps the bucket dense; the robot moved into the gap learns its new index.
    const Robot *last = members.back();
    members[found->index] = last;
    placeOf[last].index = found->index;
    members.pop_back();
    if (members.empty())
        cells.erase(cell);
    placeOf.erase(found);
}

bool CollisionGrid::collides(const Robot *robot) const
{
    const QPointF at = robot->scenePos();
    const int32_t column = cellCoordinate(at.x());
    const int32_t row = cellCoordinate(at.y());
    // Bodies can only meet when their centres are closer than a diagonal on each axis.
    constexpr double reach = 44.73;
    bool cornersKnown = false;
    Corners own;
    for (int32_t c = column - 1; c <= column + 1; ++c) {
        for (int32_t r = row - 1; r <= row + 1; ++r) {
            const auto cell = cells.constFind(cellKey(c, r));
            if (cell == cells.constEnd())
                continue;
            for (const Robot *other : *cell) {
                if (other == robot)
                    continue;
                const QPointF there = other->scenePos();
                if (std::abs(there.x() - at.x()) > reach || std::abs(there.y() - at.y()) > reach)
                    continue;
                if (!cornersKnown) {
                    own = bodyCorners(robot);
                    cornersKnown = true;
                }
                if (bodiesMeet(own, bodyCorners(other)))
                    return true;
            }
        }
    }
    return false;
}
