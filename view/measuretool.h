#pragma once

#include "view/viewportfilter.h"

#include <QCursor>
#include <QLineF>

class QAction;
class QPainter;
class Viewer;

// M starts measuring: a drag in the view draws a line and shows its length in scene units,
// whatever the zoom, until Esc (or M again).
class MeasureTool : public ViewportFilter
{
    Q_OBJECT

public:
    MeasureTool(QGraphicsView *view, Viewer *scene);

    QAction *measureAction() const { return action; }
    bool isMeasuring() const;
    // The line last drawn, in scene units; null before a drag.
    QLineF line() const { return measured; }
    // The length as shown, with its unit.
    static QString lengthText(double length);

protected:
    bool viewportEvent(QEvent *event) override;
    bool viewEvent(QEvent *event) override;

private:
    void setMeasuring(bool on);
    void draw(QPainter *painter) const;

    QAction *action;
    QLineF measured;
    bool dragging = false;
    QCursor before;
};
