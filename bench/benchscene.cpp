/*
 * Lays out repeatable scenes for the benchmarks: poses come from a seeded generator and are then
 * put on robots one by one.
 */
#include "bench/benchscene.h"

#include "scene/robot.h"
#include "scene/viewer.h"

#include <QRandomGenerator>

std::vector<Pose> randomPoses(int count, const QRectF &area)
{
    // An extra draw inside the loop would change the layout of the robots after it, and with it
    // the figures.
    QRandomGenerator random(7);
    std::vector<Pose> poses;
    for (int i = 0; i < count; ++i) {
        poses.push_back({QPointF(area.left() + random.bounded(area.width()),
                                 area.top() + random.bounded(area.height())),
                         random.bounded(360.0), QColor::fromHsv(random.bounded(360), 200, 240)});
    }
    return poses;
}

void pose(Robot *robot, const Pose &p)
{
    robot->setColor(p.color.red(), p.color.green(), p.color.blue());
    robot->setPos(p.pos);
    robot->setRotation(p.rotation);
    robot->hasData = true;
    robot->lastUpdate = QDateTime::currentDateTimeUtc().addDays(1);
}

std::unique_ptr<Viewer> viewerOf(const std::vector<Pose> &poses)
{
    auto scene = std::make_unique<Viewer>();
    if (poses.empty())
        return scene;
    // The loop below relies on this one call having filled the list from 0 up to that number.
    scene->robotAt(uint32_t(poses.size() - 1));
    for (size_t i = 0; i < poses.size(); ++i)
        pose(scene->robots[int(i)], poses[i]);
    return scene;
}
