#include "view/shownarea.h"

#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/robotview.h"

#include <QEvent>
#include <QGraphicsView>

#include <algorithm>
#include <cmath>

ShownArea::ShownArea(QGraphicsView *view, const Viewer *scene)
    : ViewportFilter(view)
    , scene(scene)
{}

void ShownArea::update()
{
    sinceUpdate.start();
    const QRectF now = scene->shownArea();
    // Nothing shown: the area stays as it is, so the picture does not jump about.
    if (now.isNull())
        return;
    // From the area as it stands, which centring on a robot may have widened too.
    const QRectF current = view->sceneRect();
    QRectF area = current.united(now);
    if (area.width() > now.width() + shrinkSlack || area.height() > now.height() + shrinkSlack)
        area = now;
    // What is in the middle of the view stays there, as far as the new area allows, and the
    // area stays within the scroll bars' reach around it.
    const QPointF centre = centreOf(view);
    area &= reachableArea(view, centre);
    if (area == current)
        return;
    view->setSceneRect(area);
    view->centerOn(centre);
}

bool ShownArea::viewportEvent(QEvent *event)
{
    // Looked at before a frame: robots move, arrive and leave only with repaints.
    if (event->type() == QEvent::Paint
        && (!sinceUpdate.isValid() || sinceUpdate.hasExpired(refreshMs)))
        update();
    return false;
}
