#pragma once

#include "scene/collisiongrid.h"

#include <QGraphicsScene>
#include <QVector>

#include <cstdint>

class Robot;

// The scene of all robots, indexed by robot number and created on first sight.
class Viewer : public QGraphicsScene
{
public:
    // Robot numbers run from 0 to maxRobots - 1. A record names its robot, and the
    // scene fills every gap below a new number, so a single hostile or broken record
    // must not be able to make it allocate without bound: the server link drops
    // records whose number is not below this limit before it asks for a robot.
    static constexpr uint32_t maxRobots = 65536;

    Viewer();
    ~Viewer() override;

    // Returns robot n, creating it and every missing lower number first.
    // Precondition: n < maxRobots.
    Robot *robotAt(uint32_t n);

    // Whether the robot's body rectangle meets another robot's: exactly what
    // collidingItems(robot, Qt::IntersectsItemShape) tells, at a fraction of its cost.
    bool collides(const Robot *robot) const { return collisions.collides(robot); }
    void robotMoved(const Robot *robot) { collisions.place(robot); }
    void forgetRobot(const Robot *robot) { collisions.remove(robot); }

    QVector<Robot *> robots;

private:
    CollisionGrid collisions;
};
