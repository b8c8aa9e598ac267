/*
 * Turns wheel movement and shortcuts into changes of the view's transform. The wheel and the two
 * step shortcuts meet in zoomAbout, which limits the scale and scrolls to hold one point still;
 * reset and fit change the transform themselves and then recentre. The zoom is stored nowhere
 * else, so currentScale reads it back from the transform each time.
 */
#include "view/viewnavigator.h"

#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/robotview.h"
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
    // The length of the transform's first row, so a rotation would not change the result.
    return std::hypot(view->transform().m11(), view->transform().m12());
}

void ViewNavigator::zoomAbout(const QPoint &viewportPoint, double factor)
{
    const double scale = currentScale();
    // The limits apply to the resulting scale, not to the factor: at scale 15 a step of 1.25 asks
    // for 18.75, gets 16, and the factor becomes about 1.07. At a limit it becomes 1 and nothing
    // moves.
    factor = std::clamp(scale * factor, minScale, maxScale) / scale;
    if (factor == 1)
        return;
    // Must be read before scaling, which changes what lies under the point.
    const QPointF anchor = view->mapToScene(viewportPoint);
    // Anchored by hand: the view's own anchor follows the last mouse move, not this point.
    const QGraphicsView::ViewportAnchor previous = view->transformationAnchor();
    view->setTransformationAnchor(QGraphicsView::NoAnchor);
    view->scale(factor, factor);
    view->setTransformationAnchor(previous);
    keepAreaReachable(view, anchor);
    // If the anchor was at x = 100 and now maps to 125, scrolling 25 further brings it back to
    // 100.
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
    const QPointF centre = centreOf(view);
    view->resetTransform();
    centreOn(view, centre);
}

void ViewNavigator::fitShownRobots()
{
    const QRectF shown = scene->shownArea();
    if (shown.isNull())
        return;
    // Below the least zoom if it must: robots far off are shown too, a pixel or so each. With a
    // margin: zoomed out that far, the view's whole-pixel placing is a few pixels off.
    const double margin = 0.02 * std::max(shown.width(), shown.height());
    view->fitInView(shown.adjusted(-margin, -margin, margin, margin), Qt::KeepAspectRatio);
    const double scale = currentScale();
    // A small area would fit at too large a scale: at 40, the extra factor 16 / 40 brings it down
    // to 16.
    if (scale > maxScale)
        view->scale(maxScale / scale, maxScale / scale);
    centreOn(view, shown.center());
}

bool ViewNavigator::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const int notchesInEighths = wheel->angleDelta().y();
    if (notchesInEighths == 0)
        return false;
    // An exponent makes part notches add up: 120 gives 1.25, two turns of 60 give the same
    // together, and -120 gives 0.8.
    zoomAbout(wheel->position().toPoint(), std::pow(stepFactor, notchesInEighths / 120.0));
    return true;
}
