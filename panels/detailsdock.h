#pragma once

#include <QDockWidget>

class QMainWindow;
class QScrollArea;
class RobotDetails;
class RobotSelection;
class Viewer;

// The inspector in a dock beside the view. It first opens as wide as its values need in two
// columns, or in one where two would crowd the view, and never narrower than one column needs;
// it scrolls only vertically. From then on it keeps the width, place and floating the user
// gives it.
class DetailsDock : public QDockWidget
{
    Q_OBJECT

public:
    DetailsDock(const Viewer *scene, const RobotSelection *selection, QMainWindow *window);

    RobotDetails *details() const { return inspector; }
    QScrollArea *scrollArea() const { return scrolled; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    int widthFor(int columns) const;

    QMainWindow *window;
    QScrollArea *scrolled;
    RobotDetails *inspector;
    bool sized = false;
};
