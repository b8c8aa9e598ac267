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
bool cornersMeet(const Corners &a, const Corners &b)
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

static_assert(Robot::bodyRect.left() + Robot::bodyRect.right() == 0
                  && Robot::bodyRect.top() + Robot::bodyRect.bottom() == 0,
              "a body turns about its centre");

// The widest gap between two bodies along the four axes of their edges, `apart` being from
// one's centre to the other's; less than zero where they overlap along all four. The same
// axes the corners' test takes, from the centres and turns alone: two dozen operations where
// projecting eight corners on each axis takes a hundred.
double CollisionGrid::widestGap(const QPointF &apart, const Turn &a, const Turn &b)
{
    const double halfWidth = Robot::bodyRect.width() / 2;
    const double halfLength = Robot::bodyRect.height() / 2;
    const double cosineBetween = std::abs(a.cosine * b.cosine + a.sine * b.sine);
    const double sineBetween = std::abs(b.sine * a.cosine - b.cosine * a.sine);
    // How far both bodies reach from their centres along an axis across a body, and along one.
    const double reachAcross = halfWidth + halfWidth * cosineBetween + halfLength * sineBetween;
    const double reachAlong = halfLength + halfWidth * sineBetween + halfLength * cosineBetween;
    const auto across = [&apart](const Turn &turn) {
        return std::abs(apart.x() * turn.cosine + apart.y() * turn.sine);
    };
    const auto along = [&apart](const Turn &turn) {
        return std::abs(apart.y() * turn.cosine - apart.x() * turn.sine);
    };
    return std::max(std::max(across(a), across(b)) - reachAcross,
                    std::max(along(a), along(b)) - reachAlong);
}

bool CollisionGrid::bodiesMeet(const QPointF &a, const Turn &turnA, const QPointF &b,
                               const Turn &turnB)
{
    // The corners, rounded where they lie, are what Qt's test compares. A gap or overlap wider
    // than that rounding could ever reach, at these coordinates, is the corners' answer too;
    // only a near touch, or bodies too far off for the margin, is left to them.
    const double rounding = (64 + std::abs(a.x()) + std::abs(a.y()) + std::abs(b.x())
                             + std::abs(b.y()))
                            * 0x1p-40;
    const double gap = widestGap(b - a, turnA, turnB);
    if (gap > rounding)
        return false;
    if (gap < -rounding)
        return true;
    return cornersMeet(cornersOf(a, turnA), cornersOf(b, turnB));
}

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

void CollisionGrid::turnTo(Body &body, double rotation)
{
    // The turn of the transform the item has in the scene. A robot that moves without turning
    // (parking, or going straight on) keeps its sine and cosine: the same matrix, without
    // working them out again.
    if (body.robot && rotation == body.turned)
        return;
    const QTransform turned = Robot::placedAt(QPointF(), rotation);
    body.turned = rotation;
    body.turn = {turned.m11(), turned.m12()};
}

CollisionGrid::Corners CollisionGrid::cornersOf(const QPointF &centre, const Turn &turn)
{
    // The body rectangle through that transform. Each corner mapped as QTransform maps a point
    // through the matrix, term by term in its order, so the corners are the same numbers;
    // inline, where four calls into the matrix would each ask its type.
    const double cosine = turn.cosine;
    const double sine = turn.sine;
    const auto map = [&](const QPointF &point) {
        return QPointF(cosine * point.x() + -sine * point.y() + centre.x(),
                       sine * point.x() + cosine * point.y() + centre.y());
    };
    const QRectF rect = Robot::bodyRect;
    return {map(rect.topLeft()), map(rect.topRight()), map(rect.bottomRight()),
            map(rect.bottomLeft())};
}

QPointF CollisionGrid::place(const Robot *robot)
{
    // Robots stand in a parent unmoved at the scene's origin and turn about their own origin,
    // so their position is their centre in the scene; asking the scene position would build
    // the whole scene transform, sines and all, for every record.
    const QPointF centre = robot->standing();
    if (robot->id >= bodies.size())
        bodies.resize(robot->id + 1, Body{});
    Body &body = bodies[robot->id];
    Q_ASSERT(!body.robot || body.robot == robot);
    const bool isNew = !body.robot;
    const QPointF before = isNew ? centre : body.centre;
    // Counted now, its cells stamped with it (or later): the body itself is asked afresh too.
    ++moves;
    turnTo(body, robot->turned());
    body.robot = robot;
    body.centre = centre;
    if (isNew) {
        const int64_t cell = cellKey(cellCoordinate(centre.x()), cellCoordinate(centre.y()));
        heldBodies += 1;
        join(body, cell, stamp(cell));
        return before;
    }
    // Its cell learns of the move later, with the others': a record's cell, and that cell's
    // lists, are each a trip to memory, taken one after another. Settled in one loop, the
    // trips of many bodies overlap.
    if (!body.unsettled) {
        body.unsettled = true;
        unsettled.push_back(robot->id);
    }
    return before;
}

void CollisionGrid::settle() const
{
    for (const uint32_t number : unsettled) {
        Body &body = bodies[number];
        if (!body.unsettled)
            continue; // removed since
        body.unsettled = false;
        const int64_t cell = cellKey(cellCoordinate(body.centre.x()),
                                     cellCoordinate(body.centre.y()));
        // Stamped with the moves so far, later than its move: no answer was worked out
        // between the two, since working one out settles first.
        body.home->stampedAt = moves;
        // Most records move a robot within its cell, which the body knows without hashing.
        if (body.cell == cell) {
            body.home->centres[body.index] = body.centre;
            body.home->members[body.index].turn = body.turn;
            continue;
        }
        Cell &target = stamp(cell);
        leaveCell(body);
        join(body, cell, target);
    }
    unsettled.clear();
}

void CollisionGrid::join(Body &body, int64_t cell, Cell &target) const
{
    if (target.members.empty())
        ++occupiedCells;
    body.cell = cell;
    body.home = &target;
    body.index = uint32_t(target.members.size());
    target.centres.push_back(body.centre);
    target.members.push_back(Member{body.turn, uint32_t(&body - bodies.data())});
}

bool CollisionGrid::collectCentredIn(const QRectF &area, std::vector<const Robot *> &found) const
{
    settle();
    const int32_t firstColumn = cellCoordinate(area.left());
    const int32_t lastColumn = cellCoordinate(area.right());
    const int32_t firstRow = cellCoordinate(area.top());
    const int32_t lastRow = cellCoordinate(area.bottom());
    // In doubles: the far-off cells of a wide area number more than an int holds.
    const double spanned = (double(lastColumn) - firstColumn + 1)
                           * (double(lastRow) - firstRow + 1);
    // Beyond a quarter of them, sorting what the cells hold into drawing order costs more than
    // walking the whole table, which is in that order already.
    if (spanned * 4 > double(occupiedCells))
        return false;
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            const auto cell = cells.find(cellKey(column, row));
            if (cell == cells.end())
                continue;
            const Cell &held = cell->second;
            for (size_t i = 0; i < held.centres.size(); ++i) {
                if (area.contains(held.centres[i]))
                    found.push_back(bodies[held.members[i].robot].robot);
            }
        }
    }
    return true;
}

void CollisionGrid::leaveCell(Body &body) const
{
    std::vector<QPointF> &centres = body.home->centres;
    std::vector<Member> &members = body.home->members;
    // Swap-remove keeps the lists dense; the body moved into the gap learns its new index.
    centres[body.index] = centres.back();
    centres.pop_back();
    members[body.index] = members.back();
    bodies[members[body.index].robot].index = body.index;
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
    // Its cell is the one it stood in when last settled: the cell of a move not settled yet
    // never learnt of it.
    stamp(body.cell);
    leaveCell(body);
    body.robot = nullptr;
    body.unsettled = false;
    --heldBodies;
}

CollisionGrid::Cell &CollisionGrid::stamp(int64_t cell) const
{
    if (cells.size() > occupiedCells + spareStamps)
        dropEmptyCells();
    const auto [place, made] = cells.try_emplace(cell);
    Cell &stamped = place->second;
    if (made)
        link(cell, stamped);
    stamped.stampedAt = moves;
    return stamped;
}

void CollisionGrid::link(int64_t key, Cell &cell) const
{
    constexpr size_t itself = 4;
    cell.around[itself] = &cell;
    const int64_t column = int32_t(uint64_t(key) >> 32);
    const int64_t row = int32_t(uint32_t(key));
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    for (size_t index = 0; index < cell.around.size(); ++index) {
        const int64_t nearColumn = column + int64_t(index / 3) - 1;
        const int64_t nearRow = row + int64_t(index % 3) - 1;
        if (index == itself || nearColumn < lowest || nearColumn > highest || nearRow < lowest
            || nearRow > highest)
            continue;
        const auto found = cells.find(cellKey(int32_t(nearColumn), int32_t(nearRow)));
        if (found == cells.end())
            continue;
        cell.around[index] = &found->second;
        // The same two cells, seen from the other side.
        found->second.around[cell.around.size() - 1 - index] = &cell;
    }
}

void CollisionGrid::dropEmptyCells() const
{
    for (auto it = cells.begin(); it != cells.end();) {
        Cell &cell = it->second;
        if (!cell.members.empty()) {
            ++it;
            continue;
        }
        for (size_t index = 0; index < cell.around.size(); ++index) {
            if (cell.around[index] && cell.around[index] != &cell)
                cell.around[index]->around[cell.around.size() - 1 - index] = nullptr;
        }
        it = cells.erase(it);
    }
    stampsDroppedAt = moves;
}

const CollisionGrid::Body *CollisionGrid::bodyOf(const Robot *robot) const
{
    if (robot->id >= bodies.size() || bodies[robot->id].robot != robot)
        return nullptr;
    return &bodies[robot->id];
}

bool CollisionGrid::collides(const Robot *robot) const
{
    return answerOfBody(bodyOf(robot));
}

bool CollisionGrid::collidesByNumber(uint32_t number) const
{
    return answerOfBody(number < bodies.size() && bodies[number].robot ? &bodies[number] : nullptr);
}

bool CollisionGrid::answerOfBody(const Body *body) const
{
    if (!body)
        return false;
    if (body->knownAt == moves)
        return body->known;
    settle();
    const Neighbourhood near = neighbourhoodOf(body->cell, *body->home);
    return answerOf(*body->home, body->index, near, comparisonCount);
}

bool CollisionGrid::answerOf(const Cell &home, size_t member, const Neighbourhood &near,
                             uint64_t &compared) const
{
    const Member &answer = home.members[member];
    if (!answerStands(home, member, near)) {
        answer.colliding = meetsAnother(home, member, near, compared);
        answer.answeredAt = moves;
    }
    return answer.colliding;
}

bool CollisionGrid::answerStands(const Cell &home, size_t member, const Neighbourhood &near) const
{
    const uint64_t answeredAt = home.members[member].answeredAt;
    // Nothing at all has moved since: the common case within a frame, and no lookups.
    if (answeredAt == moves)
        return true;
    return answeredAt > stampsDroppedAt
           && !nearCellStampedAfter(home, home.centres[member], near, answeredAt);
}

void CollisionGrid::answerFor(const std::vector<Robot *> &robots,
                              const std::function<void()> &meanwhile) const
{
    // Cell by cell, in the order of their place: the bodies of a cell share the lookups of
    // their neighbours, and the neighbours of a cell are mostly those of the cell before, still
    // in the processor's cache. Taken body by body in the swarm's order, every body's
    // neighbours were a trip to memory.
    settle();
    const uint64_t round = ++answerRounds;
    answering.clear();
    if (robots.size() >= heldBodies) {
        // As many asked as the grid holds (the whole swarm in view): answering every body
        // costs no more, and the cells are found without a trip to each robot's.
        for (const auto &[key, cell] : cells) {
            if (cell.members.empty())
                continue;
            cell.wantedIn = round;
            cell.wanted = cell.members.size();
            answering.emplace_back(key, &cell);
        }
    } else {
        markWanted(robots, round);
    }
    std::sort(answering.begin(), answering.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // Each member's answer is its own cell's to write, and all else is only read meanwhile.
    std::atomic<uint64_t> compared{0};
    splitWork(
        answering.size(), robots.size() >= fewestBodiesToShare,
        [this, &compared](size_t first, size_t end) {
            uint64_t comparedHere = 0;
            for (size_t i = first; i < end; ++i)
                answerIn(answering[i].first, *answering[i].second, comparedHere);
            compared += comparedHere;
        },
        meanwhile);
    comparisonCount += compared;
}

void CollisionGrid::markWanted(const std::vector<Robot *> &robots, uint64_t round) const
{
    for (const Robot *robot : robots) {
        const Body *body = bodyOf(robot);
        if (!body)
            continue;
        body->wantedIn = round;
        if (body->home->wantedIn != round) {
            body->home->wantedIn = round;
            body->home->wanted = 0;
            answering.emplace_back(body->cell, body->home);
        }
        ++body->home->wanted;
    }
}

void CollisionGrid::answerIn(int64_t cell, const Cell &home, uint64_t &compared) const
{
    // Each body stops at the first it meets: a crowd in one cell (every robot without a record
    // stands at the origin) then costs one look per body, not one per pair. Where the whole
    // cell is wanted, as it is with the swarm in view, no body is looked up in the table.
    const Neighbourhood near = neighbourhoodOf(cell, home);
    const bool allWanted = home.wanted == home.members.size();
    for (size_t member = 0; member < home.members.size(); ++member) {
        const Body &body = bodies[home.members[member].robot];
        if (!allWanted && body.wantedIn != answerRounds)
            continue;
        body.known = answerOf(home, member, near, compared);
        body.knownAt = moves;
    }
}

const CollisionGrid::Cell *CollisionGrid::cellAt(int32_t column, int32_t row) const
{
    const auto cell = cells.find(cellKey(column, row));
    return cell == cells.end() ? nullptr : &cell->second;
}

CollisionGrid::Neighbourhood CollisionGrid::neighbourhoodOf(int64_t cell, const Cell &home) const
{
    return Neighbourhood{*this, home, int32_t(uint64_t(cell) >> 32), int32_t(uint32_t(cell))};
}

const CollisionGrid::Cell *CollisionGrid::Neighbourhood::at(int32_t atColumn, int32_t atRow) const
{
    const int64_t across = int64_t(atColumn) - column + 1;
    const int64_t down = int64_t(atRow) - row + 1;
    if (across < 0 || across > 2 || down < 0 || down > 2)
        return grid.cellAt(atColumn, atRow);
    return home.around[size_t(across * 3 + down)];
}

bool CollisionGrid::nearCellStampedAfter(const Cell &home, const QPointF &at,
                                         const Neighbourhood &near, uint64_t moment) const
{
    // Its own cell first: where it moved itself, the usual reason its answer is old.
    if (home.stampedAt > moment)
        return true;
    // The cells a body's neighbours can stand in are the cells meetsAnother looks at.
    for (int32_t column = cellCoordinate(at.x() - reach); column <= cellCoordinate(at.x() + reach);
         ++column) {
        for (int32_t row = cellCoordinate(at.y() - reach); row <= cellCoordinate(at.y() + reach);
             ++row) {
            const Cell *stamped = near.at(column, row);
            if (stamped && stamped->stampedAt > moment)
                return true;
        }
    }
    return false;
}

bool CollisionGrid::meetsAnother(const Cell &home, size_t member, const Neighbourhood &near,
                                 uint64_t &compared) const
{
    // Its own cell first: a body met there is answered for as well.
    if (meetsIn(home, home, member, compared))
        return true;
    const QPointF at = home.centres[member];
    const int32_t firstColumn = cellCoordinate(at.x() - reach);
    const int32_t lastColumn = cellCoordinate(at.x() + reach);
    const int32_t firstRow = cellCoordinate(at.y() - reach);
    const int32_t lastRow = cellCoordinate(at.y() + reach);
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            const Cell *cell = near.at(column, row);
            if (cell && cell != &home && meetsIn(*cell, home, member, compared))
                return true;
        }
    }
    return false;
}

bool CollisionGrid::meetsIn(const Cell &cell, const Cell &home, size_t member,
                            uint64_t &compared) const
{
    const QPointF at = home.centres[member];
    const Turn &turn = home.members[member].turn;
    // The body itself is told by its slot in its cell, without reading any neighbour's number.
    const QPointF *itself = &home.centres[member];
    for (size_t i = 0; i < cell.centres.size(); ++i) {
        ++compared;
        const QPointF &centre = cell.centres[i];
        // Beyond both bodies' outer circles they cannot meet; within their inner circles they
        // must. Only in between are the rectangles compared.
        const double dx = centre.x() - at.x();
        const double dy = centre.y() - at.y();
        const double distanceSquared = dx * dx + dy * dy;
        if (distanceSquared > reach * reach || &centre == itself)
            continue;
        if (distanceSquared < innerReach * innerReach
            || bodiesMeet(at, turn, centre, cell.members[i].turn)) {
            // Meeting is mutual, and a member of its own cell is this thread's to answer for:
            // in a crowd, many bodies are answered by a neighbour's look.
            if (&cell == &home) {
                home.members[i].colliding = true;
                home.members[i].answeredAt = moves;
            }
            return true;
        }
    }
    return false;
}
