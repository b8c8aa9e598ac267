/*
 * Answers the viewport's tooltip request: the point is matched to a shown robot, whose latest
 * values are formatted as text and shown at the mouse. Nothing is remembered between requests, so
 * each one reads the robot afresh.
 */
#include "view/robottooltip.h"

#include "scene/robot.h"
#include "view/robotview.h"

#include <QGraphicsView>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>

#include <cmath>

namespace {

// The carried values from `first` to `last`, as the record has them: flags as on or off.
QString joined(const Robot &robot, protocol::Field first, protocol::Field last)
{
    // Both ends are included, and the fields between them must have consecutive numbers, since
    // each position is also the index into protocol::fields. Two flags carrying 1 and 0 give "on,
    // off".
    QStringList texts;
    for (int position = first; position <= last; ++position) {
        const auto field = protocol::Field(position);
        const int32_t value = robot.carried(field);
        if (protocol::fields[position].kind == protocol::Kind::Flag)
            texts << (value ? QStringLiteral("on") : QStringLiteral("off"));
        else
            texts << QString::number(value);
    }
    return texts.join(QStringLiteral(", "));
}

} // namespace

RobotTooltip::RobotTooltip(QGraphicsView *view)
    : ViewportFilter(view)
{}

QString RobotTooltip::describe(const Robot &robot, const QDateTime &now)
{
    const double degrees = double(robot.heading) * 180.0 / M_PI;
    // Milliseconds to seconds: a record 1500 ms old is shown as 1.50.
    const double age = robot.lastUpdate.msecsTo(now) / 1000.0;
    // Each arg call fills the lowest-numbered marker still left, so the calls must stay in the
    // order of %1 to %13. A new line in the middle means renumbering the markers after it and
    // placing its value at the same spot in the chain.
    return QStringLiteral("Robot %1\n"
                          "Colour: %2, %3, %4\n"
                          "Position: %5, %6\n"
                          "Heading: %7 rad (%8°)\n"
                          "Scalars 7-10: %9\n"
                          "Block 11-14: %10\n"
                          "Block 15-22: %11\n"
                          "Switches 23, 24: %12\n"
                          "Last record: %13 s ago")
        .arg(robot.id)
        .arg(robot.red)
        .arg(robot.green)
        .arg(robot.blue)
        .arg(double(robot.x), 0, 'f', 2)
        .arg(double(robot.y), 0, 'f', 2)
        .arg(double(robot.heading), 0, 'f', 3)
        .arg(degrees, 0, 'f', 1)
        .arg(joined(robot, protocol::Tick, protocol::Battery))
        .arg(joined(robot, protocol::WallAhead, protocol::WallLeft))
        .arg(joined(robot, protocol::Light0, protocol::Light315))
        .arg(joined(robot, protocol::Bumped, protocol::Carrying))
        .arg(age, 0, 'f', 2);
}

Robot *RobotTooltip::robotAt(const QPoint &viewportPoint) const
{
    return shownRobotAt(view, viewportPoint);
}

bool RobotTooltip::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    // The event carries two positions: pos, in the viewport, finds the robot, and globalPos, on
    // the screen, places the text.
    const auto *help = static_cast<QHelpEvent *>(event);
    if (const Robot *robot = robotAt(help->pos()))
        QToolTip::showText(help->globalPos(), describe(*robot, QDateTime::currentDateTimeUtc()),
                           viewport);
    else
        QToolTip::hideText();
    // Taken whether or not a robot was found; over empty space, any text left from an earlier
    // robot has just been hidden.
    return true;
}
