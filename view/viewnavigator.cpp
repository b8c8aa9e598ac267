#include "view/viewnavigator.h"

#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/viewaction.h"

#include <QAction>
#include <QGraphicsView>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

ViewNavigator::ViewNavigator(QGraphicsView *view, Viewer *scene)
    : ViewportFilter(view)
    , scene(scene)
{
    addShortcut(tr("Zoom in"),
                {QKeySequence(QKeySequence::ZoomIn), QKeySequence(QStringLiteral("Ctrl+="))},
                &ViewNavigator::zoomInOnCentre);
    addShortcut(tr("Zoom out"), {QKeySequence(QKeySequence::ZoomOut)},
                &ViewNavigator::zoomOutOfCentre);
    addShortcut(tr("Actual size"), {QKeySequence(QStringLiteral("Ctrl+0"))},
                &ViewNavigator::resetZoom);
    addShortcut(tr("Fit all robots"), {QKeySequence(QStringLiteral("Ctrl+9"))},
                &ViewNavigator::fitShownRobots);
}

void ViewNavigator::addShortcut(const QString &text, const QList<QKeySequence> &keys,
                                void (ViewNavigator::*zoom)())
{
    connect(addViewAction(view, text, keys), &QAction::triggered, this, zoom);
}

double ViewNavigator::currentScale() const
{
    return std::hypot(view->transform().m11(), view->transform().m12());
}

void ViewNavigator::zoomAbout(const QPoint &viewportPoint, double factor)
{
    const double scale = currentScale();
    factor = std::clamp(scale * factor, minScale, maxScale) / scale;
    if (factor == 1)
        return;
    const QPointF anchor = view->mapToScene(viewportPoint);
    // Anchored by hand: the view's own anchor follows the last mouse move, not this point.
    const QGraphicsView::ViewportAnchor previous = view->transformationAnchor();
    view->setTransformationAnchor(QGraphicsView::NoAnchor);
    view->scale(factor, factor);
    view->setTransformationAnchor(previous);
    const QPoint drift = view->mapFromScene(anchor) - viewportPoint;
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + drift.x());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + drift.y());
}

void ViewNavigator::zoomInOnCentre()
{
    zoomAbout(view->viewport()->rect().center(), stepFactor);
}

void ViewNavigator::zoomOutOfCentre()
{
    zoomAbout(view->viewport()->rect().center(), 1 / stepFactor);
}

void ViewNavigator::resetZoom()
{
    view->resetTransform();
}

void ViewNavigator::fitShownRobots()
{
    QRectF shown;
    for (const Robot *robot : qAsConst(scene->robots)) {
        if (scene->isShown(*robot))
            shown |= robot->sceneBoundingRect();
    }
    if (shown.isEmpty())
        return;
    view->fitInView(shown, Qt::KeepAspectRatio);
    const double scale = currentScale();
    const double limited = std::clamp(scale, minScale, maxScale);
    if (limited != scale) {
        view->scale(limited / scale, limited / scale);
        view->centerOn(shown.center());
    }
}

bool ViewNavigator::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const int notchesInEighths = wheel->angleDelta().y();
    if (notchesInEighths == 0)
        return false;
    zoomAbout(wheel->position().toPoint(), std::pow(stepFactor, notchesInEighths / 120.0));
    return true;
}
