#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

class Robot;
class Viewer;

// Where a benchmark robot stands, which way it faces and its colour.
struct Pose
{
    QPointF pos;
    qreal rotation;
    QColor color;
};

// Robots spread over the area at random (the same ones every run), each in a colour of its own.
std::vector<Pose> randomPoses(int count, const QRectF &area);

// Puts the robot in the pose, fresh for the whole run: no robot parks itself while frames are
// timed.
void pose(Robot *robot, const Pose &p);

// The program's own scene, one robot per pose.
std::unique_ptr<Viewer> viewerOf(const std::vector<Pose> &poses);
