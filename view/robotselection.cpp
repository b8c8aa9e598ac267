/*
 * Turns clicks, the Find dialog and Esc into one selected robot number, -1 for none, and keeps the
 * view on that robot while Follow is on. Clicks, Esc and Find go through select, which ends
 * following, repaints and emits selectionChanged. A repeating timer recentres a followed robot,
 * and an overlay given to the scene draws its ring. The number is used as an index into the
 * scene's robots, while a click passes on the robot's id, so the two must agree.
 */
#include "view/robotselection.h"

#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/robotview.h"
#include "view/viewaction.h"

#include <QAction>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

const QColor RobotSelection::ringColour(0, 200, 255);

RobotSelection::RobotSelection(QGraphicsView *view, Viewer *scene)
    : ViewportFilter(view)
    , scene(scene)
    , status(new QLabel)
{
    connect(addViewAction(view, tr("Clear selection"), {QKeySequence(Qt::Key_Escape)}),
            &QAction::triggered, this, &RobotSelection::clear);
    connect(addViewAction(view, tr("Find robot…"), {QKeySequence(QStringLiteral("Ctrl+F"))}),
            &QAction::triggered, this, &RobotSelection::askAndFind);
    followAction = addViewAction(view, tr("Follow"), {QKeySequence(Qt::Key_F)});
    followAction->setCheckable(true);
    connect(followAction, &QAction::toggled, this, &RobotSelection::setFollowing);
    connect(&followTimer, &QTimer::timeout, this, &RobotSelection::keepCentred);
    // The overlay captures this object, so the selection has to live as long as the scene calls
    // its overlays. The robot is looked up at each drawing, so a new selection needs only a
    // repaint.
    scene->overlays.push_back([this](QPainter *painter, const QRectF &) {
        drawRing(painter, *this->scene, selectedRobot());
    });
    status->setParent(view);
    status->hide();
}

Robot *RobotSelection::selectedRobot() const
{
    return number >= 0 && number < scene->robots.size() ? scene->robots[number] : nullptr;
}

void RobotSelection::select(int robotNumber)
{
    // Clicking or finding the robot already selected ends here: following goes on and no signal is
    // sent.
    if (robotNumber == number)
        return;
    number = robotNumber;
    // Following belongs to the robot it began with.
    setFollowing(false);
    viewport->update();
    emit selectionChanged(number);
}

bool RobotSelection::find(int robotNumber)
{
    // The range is checked first because the number is then used as an index.
    if (robotNumber < 0 || robotNumber >= scene->robots.size()
        || !scene->isShown(*scene->robots[robotNumber]))
        return false;
    select(robotNumber);
    centreOn(view, scene->robots[robotNumber]->pos());
    return true;
}

void RobotSelection::askAndFind()
{
    bool ok = false;
    // With nothing selected, number is -1 and the dialog starts at 0. Cancelling leaves ok false,
    // so neither the search nor the message follows.
    const int wanted = QInputDialog::getInt(view, tr("Find robot"), tr("Robot number:"),
                                            qMax(0, number), 0, int(Viewer::maxRobots) - 1, 1, &ok);
    if (ok && !find(wanted))
        QMessageBox::information(view, tr("Find robot"),
                                 tr("Robot %1 is not shown: no record of it has arrived "
                                    "in the last second.")
                                     .arg(wanted));
}

void RobotSelection::setFollowing(bool on)
{
    // Without a selected robot a request to follow becomes a refusal; the branch below then
    // unticks the action the user has just ticked.
    on = on && selectedRobot();
    if (on == following) {
        followAction->setChecked(on);
        return;
    }
    // Set before the action is ticked: setChecked may emit toggled and enter this method again,
    // and that inner call must find nothing left to change.
    following = on;
    followAction->setChecked(on);
    if (on) {
        // Centres at once rather than after the first timer interval.
        keepCentred();
        followTimer.start(followMs);
    } else {
        followTimer.stop();
    }
    showFollowing();
}

void RobotSelection::showFollowing()
{
    status->setText(following ? tr("following robot %1").arg(number) : QString());
    status->setVisible(following);
}

void RobotSelection::keepCentred()
{
    // A robot not shown leaves the view where it is, but the timer runs on, so centring resumes
    // when the robot is shown again.
    const Robot *robot = selectedRobot();
    if (!robot || !scene->isShown(*robot))
        return;
    // Whole pixels: centring on a position that moved by less does nothing but scroll back and
    // forth. Measured in doubles: a robot far off is more pixels away than an int holds.
    const QPointF at = view->viewportTransform().map(robot->pos());
    const QPointF middle = view->viewport()->rect().center();
    if (std::abs(at.x() - middle.x()) >= 0.5 || std::abs(at.y() - middle.y()) >= 0.5)
        centreOn(view, robot->pos());
}

void RobotSelection::drawRing(QPainter *painter, const Viewer &scene, const Robot *robot)
{
    if (!robot || !scene.isShown(*robot))
        return;
    // Only where it can be seen: the painter's own arithmetic has no room for a ring at 1e30.
    const QTransform &world = painter->worldTransform();
    // The ring's radius in the painter's pixels, with 2 more for the pen: at half scale 46 * 0.5 +
    // 2 = 25. Using hypot gives the scale even under rotation.
    const double radius = ringRadius * std::hypot(world.m11(), world.m12()) + 2;
    const QRectF device(0, 0, painter->device()->width(), painter->device()->height());
    // Growing the device by the radius keeps the part of a ring that reaches in from a robot just
    // outside the edge.
    if (!device.adjusted(-radius, -radius, radius, radius).contains(world.map(robot->pos())))
        return;
    // A cosmetic pen's width counts the device's pixels: on a scaled screen as many more, so
    // that the ring looks as thick as at 100 %.
    QPen pen(ringColour, 2 * painter->device()->devicePixelRatioF());
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(robot->pos(), ringRadius, ringRadius);
    // Leaves a default pen, not the ring's, to whatever this painter draws next.
    painter->setPen(QPen());
}

bool RobotSelection::viewportEvent(QEvent *event)
{
    // The type is checked before the cast, which is valid only for mouse events.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            pressed = true;
            dragged = false;
            pressedAt = mouse->pos();
        }
        break;
    case QEvent::MouseMove:
        // The distance is the sum of both axes: 2 right and 2 down is 4, still a click; 3 and 2 is
        // 5, a drag. Once set, dragged stays set until the next press, so coming back to the start
        // does not make a click.
        if (pressed && !dragged && (mouse->pos() - pressedAt).manhattanLength() > clickSlopPixels) {
            // A drag pans the view: the followed robot is let go.
            dragged = true;
            setFollowing(false);
        }
        break;
    case QEvent::MouseButtonRelease:
        // A release with no press noted before it is ignored, such as the second one of a double
        // click.
        if (mouse->button() == Qt::LeftButton && pressed) {
            pressed = false;
            if (!dragged) {
                const Robot *robot = shownRobotAt(view, mouse->pos());
                select(robot ? int(robot->id) : -1);
            }
        }
        break;
    default:
        break;
    }
    // Seen, never taken: the view still pans by dragging.
    return false;
}
