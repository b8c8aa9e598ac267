#pragma once

#include <QPointF>
#include <QRectF>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Robot;

// Where every robot's body stands, bucketed in a uniform grid, so that "does this body
// rectangle meet any other?" costs a look at a few neighbours instead of a scene query.
// The answer is exact: the same as Qt's shape collision test of the two body rectangles.
//
// Answers are worked out for the robots a frame paints, before it paints them, in one tight
// pass split between two cores, and then looked up; a robot asked about otherwise is answered
// on the spot. Every move stamps the cells it leaves and enters with the count of moves so
// far, and an answer stands while no cell a neighbour could stand in is stamped later than
// it. So every answer stays exact, a frame costs what the robots in view count, and a paint
// in which the whole swarm parks (each robot moving once) costs what moving it does.
//
// Robots are told apart by their number, which the scene gives each one of its robots alone.
class CollisionGrid
{
public:
    // Records the robot's current place; call after every move or turn. Returns where its
    // centre stood before (its place now, if it is new).
    QPointF place(const Robot *robot);
    void remove(const Robot *robot);
    bool collides(const Robot *robot) const;
    // Works out the answers for these robots now, shared between cores when they are many.
    void answerFor(const std::vector<Robot *> &robots) const;
    // Adds the robots whose centre lies in `area` to `found`, in no order; returns false, having
    // added nothing, when the area spans more cells than hold robots (walk them all instead).
    bool collectCentredIn(const QRectF &area, std::vector<const Robot *> &found) const;
    // How many bodies have been compared with a neighbour so far: the work collisions cost.
    uint64_t comparisons() const { return comparisonCount; }

    // Bodies can only meet when their centres are closer than a body diagonal (about 44.7)
    // on each axis; a cell this wide means at most two cells to look at per axis.
    static constexpr double reach = 44.73;
    // Bodies whose centres are closer than their width (twice the inner circle's radius) meet.
    static constexpr double innerReach = 20;
    static constexpr double cellSize = 2 * reach;
    // Empty cells, with their stamps, are kept for at most this many (a stream that roams far
    // leaves many behind); past that they are dropped, and every answer with them.
    static constexpr size_t spareStamps = 4096;
    // Fewer bodies than this are answered for in one go: a thread would cost more.
    static constexpr size_t fewestBodiesToShare = 2000;

private:
    using Corners = std::array<QPointF, 4>;
    struct Cell;

    // Thread rules, while answerFor shares the bodies out between two threads: every field but
    // the last two, `cells` and `bodies` are only read; `colliding` and `answeredAt` of a body
    // are written by the one thread answering for it. Keep them in the body: packed apart (a
    // vector<bool>), bodies answered by both threads would share bytes.
    struct Body
    {
        const Robot *robot; // null: no robot of this number is in the grid
        QPointF centre;
        int64_t cell;
        // Its cell itself: a cell holding a body is never dropped, and the map's nodes stay put.
        Cell *home;
        size_t index; // in its cell's list
        Corners corners;
        mutable bool colliding;
        // The count of moves when its answer was worked out; 0 before its first.
        mutable uint64_t answeredAt;
    };

    static int64_t cellKey(int32_t column, int32_t row);
    static int32_t cellCoordinate(double sceneCoordinate);
    static Corners cornersAt(const QPointF &centre, double rotation);
    void leaveCell(Body &body);
    // Whether the body meets another; adds the neighbours compared to `compared`.
    bool meetsAnother(const Body &body, uint64_t &compared) const;
    static bool meet(const QPointF &centreA, const Corners &a, const QPointF &centreB,
                     const Corners &b);
    // Whether nothing near the body has moved since its answer was worked out.
    bool answerStands(const Body &body) const;
    // Stamps the cell with the moves so far and returns it, made if it is new.
    Cell &stamp(int64_t cell);
    bool nearCellStampedAfter(const Body &body, uint64_t moment) const;
    const Body *bodyOf(const Robot *robot) const;

    // A cell's list holds each member's centre and corners too, so that its neighbours are
    // compared from one run of memory instead of bodies spread over the whole swarm's table.
    struct Member
    {
        QPointF centre;
        Corners corners;
        uint32_t robot; // the number of its body
    };
    // A cell stays, empty, after its last robot has left: its stamp still tells its
    // neighbours' answers that something moved.
    struct Cell
    {
        std::vector<Member> members;
        uint64_t stampedAt = 0;
    };

    // By robot number: a robot's body is found without hashing, on every paint.
    std::vector<Body> bodies;
    std::unordered_map<int64_t, Cell> cells;
    size_t occupiedCells = 0;
    // Moves so far, and when the empty cells, and their stamps, were last dropped.
    uint64_t moves = 1;
    uint64_t stampsDroppedAt = 1;
    mutable uint64_t comparisonCount = 0;
    // Every body, for sharing the answers out between threads; only read while they answer.
    mutable std::vector<const Body *> answering;
};
