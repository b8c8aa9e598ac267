#include "view/robottooltip.h"

#include "view/robotview.h"
#include "scene/robot.h"

#include <QGraphicsView>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>

#include <cmath>

namespace {

template <size_t N>
QString joined(const int32_t (&values)[N])
{
    QStringList texts;
    for (const int32_t value : values)
        texts << QString::number(value);
    return texts.join(QStringLiteral(", "));
}

QString onOff(bool flag)
{
    return flag ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

RobotTooltip::RobotTooltip(QGraphicsView *view)
    : QObject(view)
    , view(view)
    , viewport(view->viewport())
{
    viewport->installEventFilter(this);
}

QString RobotTooltip::describe(const Robot &robot, const QDateTime &now)
{
    const double degrees = double(robot.heading) * 180.0 / M_PI;
    const double age = robot.lastUpdate.msecsTo(now) / 1000.0;
    return QStringLiteral("Robot %1\n"
                          "Colour: %2, %3, %4\n"
                          "Position: %5, %6\n"
                          "Heading: %7 rad (%8°)\n"
                          "Scalars 7-10: %9, %10, %11, %12\n"
                          "Block 11-14: %13\n"
                          "Block 15-22: %14\n"
                          "Switches 23, 24: %15, %16\n"
                          "Last record: %17 s ago")
        .arg(robot.id)
        .arg(robot.red)
        .arg(robot.green)
        .arg(robot.blue)
        .arg(double(robot.x), 0, 'f', 2)
        .arg(double(robot.y), 0, 'f', 2)
        .arg(double(robot.heading), 0, 'f', 3)
        .arg(degrees, 0, 'f', 1)
        .arg(robot.scalar7)
        .arg(robot.scalar8)
        .arg(robot.scalar9)
        .arg(robot.scalar10)
        .arg(joined(robot.block11), joined(robot.block15), onOff(robot.switch23), onOff(robot.switch24))
        .arg(age, 0, 'f', 2);
}

Robot *RobotTooltip::robotAt(const QPoint &viewportPoint) const
{
    return shownRobotAt(view, viewportPoint);
}

bool RobotTooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != viewport || event->type() != QEvent::ToolTip)
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    if (const Robot *robot = robotAt(help->pos()))
        QToolTip::showText(help->globalPos(), describe(*robot, QDateTime::currentDateTimeUtc()), viewport);
    else
        QToolTip::hideText();
    return true;
}
