#include "scene/collisiongrid.h"

#include "render/worksharer.h"
#include "scene/robot.h"

#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

using Corners = std::array<QPointF, 4>;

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

// Two bodies can meet only while their centres are at most a diagonal apart, and always meet
// while they are closer than the body's width (its inner circle's diameter).
constexpr double bodyDiagonalSquared = Robot::bodyRect.width() * Robot::bodyRect.width()
                                       + Robot::bodyRect.height() * Robot::bodyRect.height();
static_assert(CollisionGrid::reach * CollisionGrid::reach >= bodyDiagonalSquared
                  && (CollisionGrid::reach - 0.01) * (CollisionGrid::reach - 0.01)
                         < bodyDiagonalSquared,
              "reach is the body's diagonal, rounded up to a hundredth");
static_assert(CollisionGrid::innerReach == Robot::bodyRect.width(),
              "innerReach is the body's width");

int32_t CollisionGrid::cellCoordinate(double sceneCoordinate)
{
    // Far-off robots share the outermost cells; the exact test still tells them apart.
    const double cell = std::floor(sceneCoordinate / cellSize);
    constexpr double limit = std::numeric_limits<int32_t>::max() - 1;
    return int32_t(std::clamp(cell, -limit, limit));
}

int64_t CollisionGrid::cellKey(int32_t column, int32_t row)
{
    return int64_t((uint64_t(uint32_t(column)) << 32) | uint32_t(row));
}

CollisionGrid::Corners CollisionGrid::cornersAt(const QPointF &centre, double rotation)
{
    // The body rectangle through the transform the item has in the scene.
    const QTransform transform = Robot::placedAt(centre, rotation);
    const QRectF rect = Robot::bodyRect;
    return {transform.map(rect.topLeft()), transform.map(rect.topRight()),
            transform.map(rect.bottomRight()), transform.map(rect.bottomLeft())};
}

QPointF CollisionGrid::place(const Robot *robot)
{
    // Robots have no parent item and turn about their own origin, so their position is their
    // centre in the scene; asking the scene position would build the whole scene transform,
    // sines and all, for every record.
    const QPointF centre = robot->standing();
    const int64_t cell = cellKey(cellCoordinate(centre.x()), cellCoordinate(centre.y()));
    if (robot->id >= bodies.size())
        bodies.resize(robot->id + 1, Body{nullptr, {}, 0, nullptr, 0, {}, false, 0});
    Body &body = bodies[robot->id];
    Q_ASSERT(!body.robot || body.robot == robot);
    const bool isNew = !body.robot;
    const QPointF before = isNew ? centre : body.centre;
    // Its own cells are stamped: the body itself is asked afresh too.
    ++moves;
    if (!isNew)
        stamp(body.cell);
    Cell &target = stamp(cell);
    body.robot = robot;
    body.centre = centre;
    body.corners = cornersAt(centre, robot->turned());
    if (!isNew && body.cell == cell) {
        Member &member = target.members[body.index];
        member.centre = centre;
        member.corners = body.corners;
        return before;
    }
    if (!isNew)
        leaveCell(body);
    if (target.members.empty())
        ++occupiedCells;
    body.cell = cell;
    body.home = &target;
    body.index = target.members.size();
    target.members.push_back(Member{centre, body.corners, robot->id});
    return before;
}

bool CollisionGrid::collectCentredIn(const QRectF &area, std::vector<const Robot *> &found) const
{
    const int32_t firstColumn = cellCoordinate(area.left());
    const int32_t lastColumn = cellCoordinate(area.right());
    const int32_t firstRow = cellCoordinate(area.top());
    const int32_t lastRow = cellCoordinate(area.bottom());
    // In doubles: the far-off cells of a wide area number more than an int holds.
    const double spanned = (double(lastColumn) - firstColumn + 1)
                           * (double(lastRow) - firstRow + 1);
    if (spanned > double(occupiedCells))
        return false;
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            const auto cell = cells.find(cellKey(column, row));
            if (cell == cells.end())
                continue;
            for (const Member &member : cell->second.members) {
                if (area.contains(member.centre))
                    found.push_back(bodies[member.robot].robot);
            }
        }
    }
    return true;
}

void CollisionGrid::leaveCell(Body &body)
{
    std::vector<Member> &members = body.home->members;
    // Swap-remove keeps the list dense; the body moved into the gap learns its new index.
    const Member last = members.back();
    members[body.index] = last;
    bodies[last.robot].index = body.index;
    members.pop_back();
    if (members.empty())
        --occupiedCells;
}

void CollisionGrid::remove(const Robot *robot)
{
    if (!bodyOf(robot))
        return;
    Body &body = bodies[robot->id];
    ++moves;
    stamp(body.cell);
    leaveCell(body);
    body.robot = nullptr;
}

CollisionGrid::Cell &CollisionGrid::stamp(int64_t cell)
{
    if (cells.size() > occupiedCells + spareStamps) {
        for (auto it = cells.begin(); it != cells.end();)
            it = it->second.members.empty() ? cells.erase(it) : std::next(it);
        stampsDroppedAt = moves;
    }
    Cell &stamped = cells[cell];
    stamped.stampedAt = moves;
    return stamped;
}

const CollisionGrid::Body *CollisionGrid::bodyOf(const Robot *robot) const
{
    if (robot->id >= bodies.size() || bodies[robot->id].robot != robot)
        return nullptr;
    return &bodies[robot->id];
}

bool CollisionGrid::collides(const Robot *robot) const
{
    const Body *body = bodyOf(robot);
    if (!body)
        return false;
    if (!answerStands(*body)) {
        body->colliding = meetsAnother(*body, comparisonCount);
        body->answeredAt = moves;
    }
    return body->colliding;
}

bool CollisionGrid::answerStands(const Body &body) const
{
    // Nothing at all has moved since: the common case within a frame, and no lookups.
    if (body.answeredAt == moves)
        return true;
    return body.answeredAt > stampsDroppedAt && !nearCellStampedAfter(body, body.answeredAt);
}

void CollisionGrid::answerFor(const std::vector<Robot *> &robots) const
{
    // Body by body, each stopping at the first it meets: a crowd in one cell (every robot
    // without a record stands at the origin) then costs one look per body, not one per pair.
    // Whether an answer stands is looked up by the threads too: it takes lookups of its own.
    // Each body's answer is its own to write, and all else is only read meanwhile.
    answering.clear();
    for (const Robot *robot : robots) {
        if (const Body *body = bodyOf(robot))
            answering.push_back(body);
    }
    std::atomic<uint64_t> compared{0};
    splitWork(answering.size(), answering.size() >= fewestBodiesToShare,
              [this, &compared](size_t first, size_t end) {
                  uint64_t comparedHere = 0;
                  for (size_t i = first; i < end; ++i) {
                      const Body &body = *answering[i];
                      if (answerStands(body))
                          continue;
                      body.colliding = meetsAnother(body, comparedHere);
                      body.answeredAt = moves;
                  }
                  compared += comparedHere;
              });
    comparisonCount += compared;
}

bool CollisionGrid::meet(const QPointF &centreA, const Corners &a, const QPointF &centreB,
                         const Corners &b)
{
    const double dx = centreB.x() - centreA.x();
    const double dy = centreB.y() - centreA.y();
    // Beyond both bodies' outer circles they cannot meet; within their inner circles they
    // must. Only in between are the rectangles compared.
    const double distanceSquared = dx * dx + dy * dy;
    if (distanceSquared > reach * reach)
        return false;
    return distanceSquared < innerReach * innerReach || bodiesMeet(a, b);
}

bool CollisionGrid::nearCellStampedAfter(const Body &body, uint64_t moment) const
{
    // Its own cell first: where it moved itself, the usual reason its answer is old.
    if (body.home->stampedAt > moment)
        return true;
    // The cells a body's neighbours can stand in are the cells meetsAnother looks at.
    const QPointF at = body.centre;
    for (int32_t column = cellCoordinate(at.x() - reach); column <= cellCoordinate(at.x() + reach);
         ++column) {
        for (int32_t row = cellCoordinate(at.y() - reach); row <= cellCoordinate(at.y() + reach);
             ++row) {
            const auto stamped = cells.find(cellKey(column, row));
            if (stamped != cells.end() && stamped->second.stampedAt > moment)
                return true;
        }
    }
    return false;
}

bool CollisionGrid::meetsAnother(const Body &body, uint64_t &compared) const
{
    const QPointF at = body.centre;
    const int32_t firstColumn = cellCoordinate(at.x() - reach);
    const int32_t lastColumn = cellCoordinate(at.x() + reach);
    const int32_t firstRow = cellCoordinate(at.y() - reach);
    const int32_t lastRow = cellCoordinate(at.y() + reach);
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            const auto cell = cells.find(cellKey(column, row));
            if (cell == cells.end())
                continue;
            for (const Member &other : cell->second.members) {
                ++compared;
                if (std::abs(other.centre.x() - at.x()) > reach
                    || std::abs(other.centre.y() - at.y()) > reach)
                    continue;
                if (&bodies[other.robot] != &body
                    && meet(at, body.corners, other.centre, other.corners))
                    return true;
            }
        }
    }
    return false;
}
