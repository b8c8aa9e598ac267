#pragma once

#include "view/viewportfilter.h"

#include <QPointF>

class QPainter;
class Viewer;

// Shift+drag draws a rectangle in the view that limits the swarm statistics and the colour
// range to the robots inside; Esc clears it.
class AreaLimit : public ViewportFilter
{
    Q_OBJECT

public:
    AreaLimit(QGraphicsView *view, Viewer *scene);

    void clear();

protected:
    bool viewportEvent(QEvent *event) override;
    bool viewEvent(QEvent *event) override;

private:
    void draw(QPainter *painter) const;

    Viewer *scene;
    QPointF start;
    bool dragging = false;
};
