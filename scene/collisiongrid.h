#pragma once

#include <QHash>

#include <cstdint>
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

    // Wider than a body rectangle in any rotation (its diagonal is about 44.7).
    static constexpr double cellSize = 64;

private:
    struct Slot
    {
        int64_t cell;
        size_t index;
    };

    static int64_t cellKey(int32_t column, int32_t row);
    static int32_t cellCoordinate(double sceneCoordinate);

    QHash<int64_t, std::vector<const Robot *>> cells;
    QHash<const Robot *, Slot> placeOf;
};
