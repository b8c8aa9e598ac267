#include "app/shownarea.h"

#include "scene/robot.h"
#include "scene/viewer.h"

#include <QEvent>
#include <QGraphicsView>

#include <cmath>

ShownArea::ShownArea(QGraphicsView *view, const Viewer *scene)
    : QObject(view)
    , view(view)
    , viewport(view->viewport())
    , scene(scene)
{
    viewport->installEventFilter(this);
}

QRectF ShownArea::wanted() const
{
    const qint64 now = scene->nowMs();
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const Robot *robot : scene->robots) {
        if (!robot->isFresh(now))
            continue;
        const QPointF at = robot->pos();
        left = std::min(left, at.x());
        top = std::min(top, at.y());
        right = std::max(right, at.x());
        bottom = std::max(bottom, at.y());
    }
    if (left > right)
        return QRectF();
    const auto down = [](double v) { return std::floor((v - margin) / grid) * grid; };
    const auto up = [](double v) { return std::ceil((v + margin) / grid) * grid; };
    return QRectF(QPointF(down(left), down(top)), QPointF(up(right), up(bottom)));
}

void ShownArea::update()
{
    // With nothing shown the scene's own area applies (a null area), as before any robot came.
    const QRectF area = wanted();
    if (area == applied)
        return;
    applied = area;
    // What is in the middle of the view stays there, as far as the new area allows.
    const QPointF centre = view->mapToScene(viewport->rect().center());
    view->setSceneRect(area);
    view->centerOn(centre);
}

bool ShownArea::eventFilter(QObject *watched, QEvent *event)
{
    // Looked at before every frame: robots move, arrive and leave only with repaints.
    if (watched == viewport && event->type() == QEvent::Paint)
        update();
    return false;
}
