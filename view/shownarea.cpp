#include "view/shownarea.h"

#include "scene/robot.h"
#include "scene/viewer.h"

#include <QEvent>
#include <QGraphicsView>

#include <algorithm>
#include <cmath>

ShownArea::ShownArea(QGraphicsView *view, const Viewer *scene)
    : ViewportFilter(view)
    , scene(scene)
{}

QRectF ShownArea::shown() const
{
    // Edges compared one by one: far off, a figure's box is too small for doubles to tell its
    // sides apart, and uniting rectangles would skip it as empty.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const Robot *robot : scene->robots) {
        if (!scene->isShown(*robot))
            continue;
        const QRectF box = robot->sceneBoundingRect();
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    }
    return left > right ? QRectF() : QRectF(QPointF(left, top), QPointF(right, bottom));
}

void ShownArea::update()
{
    sinceUpdate.start();
    const QRectF now = shown();
    // Nothing shown: the area stays as it is, so the picture does not jump about.
    if (now.isNull())
        return;
    // From the area as it stands, which centring on a robot may have widened too.
    const QRectF current = view->sceneRect();
    QRectF area = current.united(now);
    if (area.width() > now.width() + shrinkSlack || area.height() > now.height() + shrinkSlack)
        area = now;
    if (area == current)
        return;
    // What is in the middle of the view stays there, as far as the new area allows.
    const QPointF centre = view->mapToScene(viewport->rect().center());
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
