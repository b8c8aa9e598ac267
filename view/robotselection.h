#pragma once

#include "view/viewportfilter.h"

#include <QPoint>
#include <QTimer>

class QAction;
class QGraphicsView;
class QLabel;
class QPainter;
class Robot;
class Viewer;

// One robot picked out of the crowd: a left click selects it (a drag still pans), Esc or a
// click on empty space clears it, "Find robot…" selects one by number, and Follow keeps it at
// the centre of the view. A ring marks it while it is shown.
class RobotSelection : public ViewportFilter
{
    Q_OBJECT

public:
    // Press and release closer than this are a click, farther a drag.
    static constexpr int clickSlopPixels = 4;
    // How often a followed robot is brought back to the centre.
    static constexpr int followMs = 30;
    // The ring: a colour none of the figure's own parts has, just outside the figure.
    static const QColor ringColour;
    static constexpr double ringRadius = 46;

    RobotSelection(QGraphicsView *view, Viewer *scene);

    // -1 when nothing is selected.
    int selected() const { return number; }
    Robot *selectedRobot() const;
    bool isFollowing() const { return following; }
    // Shows "following robot N" while following; for the status bar.
    QLabel *followStatus() const { return status; }

    void select(int robotNumber);
    void clear() { select(-1); }
    // Selects the robot and centres the view on it; false, changing nothing, if it is not shown.
    bool find(int robotNumber);
    void setFollowing(bool on);
    // The ring around the robot, if it is shown; nothing for null.
    static void drawRing(QPainter *painter, const Viewer &scene, const Robot *robot);

signals:
    void selectionChanged(int robotNumber);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void askAndFind();
    void keepCentred();
    void showFollowing();

    Viewer *scene;
    QAction *followAction = nullptr;
    QLabel *status;
    QTimer followTimer;
    int number = -1;
    bool following = false;
    QPoint pressedAt;
    bool pressed = false;
    bool dragged = false;
};
