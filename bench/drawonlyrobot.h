#pragma once

#include "scene/robot.h"

// The draw-only floor: the program's own robot with no collision work at all.
class DrawOnlyRobot : public Robot
{
protected:
    bool isColliding() const override { return false; }
};
