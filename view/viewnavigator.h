#pragma once

#include "view/viewportfilter.h"

class QGraphicsView;
class QPoint;
class Viewer;

// Zooming the robot view: the wheel zooms about the point under the cursor, and four
// shortcuts on the view zoom in, zoom out, return to 1:1 and fit every robot shown.
class ViewNavigator : public ViewportFilter
{
    Q_OBJECT

public:
    static constexpr double minScale = 1.0 / 64;
    static constexpr double maxScale = 16;
    // One wheel notch (120 eighths of a degree) zooms by this factor.
    static constexpr double stepFactor = 1.25;

    ViewNavigator(QGraphicsView *view, Viewer *scene);

    void zoomAbout(const QPoint &viewportPoint, double factor);
    void zoomInOnCentre();
    void zoomOutOfCentre();
    void resetZoom();
    void fitShownRobots();

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void addShortcut(const QString &text, const QList<QKeySequence> &keys,
                     void (ViewNavigator::*zoom)());
    double currentScale() const;

    Viewer *scene;
};
