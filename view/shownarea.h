#pragma once

#include "view/viewportfilter.h"

#include <QElapsedTimer>
#include <QRectF>

class QGraphicsView;
class Viewer;

// Keeps the view's scrollable area to where robots are shown: it grows as they spread, like
// the scene's own area, and shrinks back once far-off robots are gone (the scene's own area
// only ever grows: one record at 1e30 would leave the scroll bars useless for good).
class ShownArea : public ViewportFilter
{
    Q_OBJECT

public:
    // The area shrinks to the robots shown once it is this much wider or taller than they
    // need: robots wandering about never make it jump.
    static constexpr double shrinkSlack = 2000;
    // Worked out at most this often, before a frame.
    static constexpr int refreshMs = 250;

    ShownArea(QGraphicsView *view, const Viewer *scene);

    void update();

protected:
    bool viewportEvent(QEvent *event) override;

private:
    const Viewer *scene;
    QElapsedTimer sinceUpdate;
};
