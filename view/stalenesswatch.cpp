#include "view/stalenesswatch.h"

#include "scene/robot.h"
#include "scene/viewer.h"

#include <QEvent>
#include <QGraphicsView>

#include <limits>

StalenessWatch::StalenessWatch(QGraphicsView *view, const Viewer *scene)
    : ViewportFilter(view)
    , scene(scene)
    , timer(this)
{
    timer.setSingleShot(true);
    // A coarse timer may fire a little early, before the robot is stale, and buy a paint for
    // nothing.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &StalenessWatch::expire);
}

bool StalenessWatch::viewportEvent(QEvent *event)
{
    // Every paint may have shown new records or parked stale robots: the next expiry moves.
    if (event->type() == QEvent::Paint && !timer.isActive())
        arm();
    return false;
}

void StalenessWatch::arm()
{
    // Robots already stale but not painted (out of view) are left to their next paint: waiting
    // for them would wake the watch again and again for nothing.
    const qint64 now = scene->nowMs();
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Robot *robot : scene->robots) {
        if (robot->isFresh(now))
            next = qMin(next, robot->staleAfterMs());
    }
    if (next == std::numeric_limits<qint64>::max())
        return;
    // Stale means strictly past the instant, so the paint is asked for one millisecond later.
    timer.start(int(qMin<qint64>(next + 1 - now, Robot::staleAfterSeconds * 1000 + 1)));
}

void StalenessWatch::expire()
{
    if (view->viewportUpdateMode() == QGraphicsView::NoViewportUpdate) {
        // Frozen: the picture stays as it is, but robots must still leave once it thaws.
        if (anyShown())
            timer.start(frozenRecheckMs);
        return;
    }
    viewport->update();
}

bool StalenessWatch::anyShown() const
{
    for (const Robot *robot : scene->robots) {
        if (robot->hasData)
            return true;
    }
    return false;
}
