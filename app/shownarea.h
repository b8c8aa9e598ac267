#pragma once

#include <QObject>
#include <QRectF>

class QGraphicsView;
class Viewer;

// Keeps the view's scrollable area to the robots shown now, plus a margin, so that it shrinks
// again once far-off robots are gone (the scene's own area only ever grows: one record at 1e30
// would leave the scroll bars useless for good).
class ShownArea : public QObject
{
    Q_OBJECT

public:
    // Room around the robots, and the grid the area snaps to so that it does not change with
    // every small move.
    static constexpr double margin = 100;
    static constexpr double grid = 200;

    ShownArea(QGraphicsView *view, const Viewer *scene);

    // What the area should be now: fresh robots only, so that a stale one no longer counts
    // even before it is painted and parks.
    QRectF wanted() const;
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGraphicsView *view;
    // Kept from the start: events still arrive while the view is being destroyed.
    QWidget *viewport;
    const Viewer *scene;
    QRectF applied;
};
