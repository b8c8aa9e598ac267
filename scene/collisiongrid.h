#pragma once

#include <QPointF>
#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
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
// A move of a body already held reaches its cells later, with the moves since, before the
// grid answers anything (settle): the cells' state is the grid's own bookkeeping, brought up
// to date by questions too, hence mutable.
//
// Robots are told apart by their number, which the scene gives each one of its robots alone.
class CollisionGrid
{
public:
    CollisionGrid() = default;
    // Cells point at each other: a copy's would point into the original.
    CollisionGrid(const CollisionGrid &) = delete;
    CollisionGrid &operator=(const CollisionGrid &) = delete;

    // Records the robot's current place; call after every move or turn. Returns where its
    // centre stood before (its place now, if it is new). A known body's cell learns of it when
    // the grid is next asked anything (settle).
    QPointF place(const Robot *robot);
    void remove(const Robot *robot);
    // Tells the cells of every body moved since the last settling where it stands now. Every
    // question does it first; never while threads answer.
    void settle() const;
    bool collides(const Robot *robot) const;
    // The same for the robot of this number, without a trip to the robot itself.
    bool collidesByNumber(uint32_t number) const;
    // Works out the answers for these robots now, shared between cores when they are many;
    // `meanwhile` runs on this thread as the other core begins, and must not touch the grid.
    void answerFor(const std::vector<Robot *> &robots,
                   const std::function<void()> &meanwhile = {}) const;
    // Adds the robots whose centre lies in `area` to `found`, in no order; returns false, having
    // added nothing, when the area spans more than a quarter as many cells as hold robots (walk
    // them all instead).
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
    // A body's turn as the matrix that turns it has it.
    struct Turn
    {
        double cosine = 1;
        double sine = 0;
    };
    struct Cell;

    // Thread rules, while answerFor shares the cells out between two threads: `cells` and
    // `bodies` are only read, except the answers of a cell's members and of their bodies
    // (`colliding`, `answeredAt`, `known`, `knownAt`), written by the one thread answering for
    // that cell. Keep them apart: packed together (a vector<bool>), bodies answered by both
    // threads would share bytes.
    struct Body
    {
        const Robot *robot = nullptr; // null: no robot of this number is in the grid
        QPointF centre;
        int64_t cell = 0;
        // Its cell itself: a cell holding a body is never dropped, and the map's nodes stay put.
        Cell *home = nullptr;
        // The round of answers that asks for this body's; set before the threads start.
        mutable uint64_t wantedIn = 0;
        // Its member's answer as it stood at `knownAt` moves, copied here by a round of
        // answers: the paints right after ask in the swarm's order, and the bodies' table
        // answers them from a run of memory, without a trip to each body's cell.
        mutable uint64_t knownAt = 0;
        // Its turn, in degrees, and as the matrix has it.
        double turned = 0;
        Turn turn;
        uint32_t index = 0; // in its cell's lists
        mutable bool known = false;
        // Moved since its cell last learnt of it: its centre and turn are newer than the cell's.
        bool unsettled = false;
    };
    // The cells around one cell, as that cell knows them. Farther cells are looked up.
    struct Neighbourhood
    {
        const CollisionGrid &grid;
        const Cell &home;
        int32_t column;
        int32_t row;
        const Cell *at(int32_t column, int32_t row) const;
    };

    static int64_t cellKey(int32_t column, int32_t row);
    static int32_t cellCoordinate(double sceneCoordinate);
    static void turnTo(Body &body, double rotation);
    static Corners cornersOf(const QPointF &centre, const Turn &turn);
    // The widest gap between two bodies along the four axes of their edges, `apart` being from
    // one's centre to the other's; below zero where they overlap along all four.
    static double widestGap(const QPointF &apart, const Turn &a, const Turn &b);
    // Whether the bodies at these centres, so turned, meet, exactly as their corners do.
    static bool bodiesMeet(const QPointF &a, const Turn &turnA, const QPointF &b,
                           const Turn &turnB);
    void leaveCell(Body &body) const;
    // Puts the body into `target`, cell `cell` (stamped already), at the end of its lists.
    void join(Body &body, int64_t cell, Cell &target) const;
    const Cell *cellAt(int32_t column, int32_t row) const;
    Neighbourhood neighbourhoodOf(int64_t cell, const Cell &home) const;
    // Whether the cell's member meets another body; adds the neighbours compared to `compared`.
    bool meetsAnother(const Cell &home, size_t member, const Neighbourhood &near,
                      uint64_t &compared) const;
    // The same, among the bodies of `cell`; a member of its own cell it meets is answered too.
    bool meetsIn(const Cell &cell, const Cell &home, size_t member, uint64_t &compared) const;
    // Whether nothing near the member has moved since its answer was worked out.
    bool answerStands(const Cell &home, size_t member, const Neighbourhood &near) const;
    // The member's answer, worked out again if it is old.
    bool answerOf(const Cell &home, size_t member, const Neighbourhood &near,
                  uint64_t &compared) const;
    // Marks these robots' bodies and their cells wanted in this round, the cells in `answering`.
    void markWanted(const std::vector<Robot *> &robots, uint64_t round) const;
    // Works out the answers of the cell's bodies wanted in this round whose answers are old.
    void answerIn(int64_t cell, const Cell &home, uint64_t &compared) const;
    // Stamps the cell with the moves so far and returns it, made if it is new.
    Cell &stamp(int64_t cell) const;
    // Tells a new cell and the cells around it of each other.
    void link(int64_t key, Cell &cell) const;
    // Drops the empty cells, each told to the cells around it first.
    void dropEmptyCells() const;
    bool nearCellStampedAfter(const Cell &home, const QPointF &at, const Neighbourhood &near,
                              uint64_t moment) const;
    const Body *bodyOf(const Robot *robot) const;
    bool answerOfBody(const Body *body) const;

    // A cell's lists hold each member's centre, turn and answer, so that a cell's bodies
    // are answered for, and compared with their neighbours, from runs of memory instead of
    // bodies spread over the whole swarm's table.
    struct Member
    {
        Turn turn;
        uint32_t robot; // the number of its body
        mutable bool colliding = false;
        // The count of moves when its answer was worked out; 0 before its first.
        mutable uint64_t answeredAt = 0;
    };
    // A cell stays, empty, after its last robot has left: its stamp still tells its
    // neighbours' answers that something moved.
    struct Cell
    {
        // Index by index with `members`, apart from them: most neighbours are turned away by
        // their centre alone, and centres packed close are a fraction of the memory to read.
        std::vector<QPointF> centres;
        std::vector<Member> members;
        uint64_t stampedAt = 0;
        // The cells around it and itself, by (column - its column + 1) * 3 + (row - its row + 1);
        // null where there is none. Kept as cells come and go, so that a body's neighbours are
        // found without hashing a key: on every answer, and on every paint once a robot moved.
        std::array<Cell *, 9> around{};
        // The last round of answers that asked for bodies of it, and how many; set before the
        // threads start.
        mutable uint64_t wantedIn = 0;
        mutable size_t wanted = 0;
    };

    // By robot number: a robot's body is found without hashing, on every paint. The cells and
    // what they hold change on settling, which any question may do first: mutable.
    mutable std::vector<Body> bodies;
    mutable std::unordered_map<int64_t, Cell> cells;
    mutable size_t occupiedCells = 0;
    size_t heldBodies = 0;
    // Moves so far, and when the empty cells, and their stamps, were last dropped.
    uint64_t moves = 1;
    mutable uint64_t stampsDroppedAt = 1;
    // The numbers of the bodies moved since the last settling, in the order first moved.
    mutable std::vector<uint32_t> unsettled;
    mutable uint64_t comparisonCount = 0;
    // Rounds of answers so far, and the cells holding the bodies of this one, by their key:
    // only read while the threads answer.
    mutable uint64_t answerRounds = 0;
    mutable std::vector<std::pair<int64_t, const Cell *>> answering;
};
