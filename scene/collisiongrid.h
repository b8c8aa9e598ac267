#pragma once

#include <QPointF>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Robot;

// Where every robot's body stands, bucketed in a uniform grid, so that "does this body
// rectangle meet any other?" costs a look at a few neighbours instead of a scene query.
// The answer is exact: the same as Qt's shape collision test of the two body rectangles.
class CollisionGrid
{
public:
    // Records the robot's current place; call after every move or turn.
    void place(const Robot *robot);
    void remove(const Robot *robot);
    bool collides(const Robot *robot) const;

    // Bodies can only meet when their centres are closer than a body diagonal (about 44.7)
    // on each axis; a cell this wide means at most two cells to look at per axis.
    static constexpr double reach = 44.73;
    static constexpr double cellSize = 2 * reach;

private:
    using Corners = std::array<QPointF, 4>;

    struct Body
    {
        const Robot *robot;
        QPointF centre;
        int64_t cell;
        size_t index;           // in its cell's list
        mutable Corners corners;
        mutable bool cornersKnown;
    };

    static int64_t cellKey(int32_t column, int32_t row);
    static int32_t cellCoordinate(double sceneCoordinate);
    static const Corners &cornersOf(const Body &body);
    void leaveCell(Body &body);

    std::unordered_map<const Robot *, Body> bodies;
    std::unordered_map<int64_t, std::vector<Body *>> cells;
};
