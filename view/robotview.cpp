#include "view/robotview.h"

#include "scene/robot.h"
#include "scene/viewer.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QVariant>

#include <cmath>

void configureRobotView(QGraphicsView *view, QGraphicsScene *scene)
{
    view->setRenderHint(QPainter::Antialiasing, true);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Every robot sets the brushes it needs, so the view need not save the painter per item.
    view->setOptimizationFlags(QGraphicsView::DontSavePainterState);
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // The background may be a tiled image: draw it once, reuse it every frame.
    view->setCacheMode(QGraphicsView::CacheBackground);
    // The cache, filled with the viewport's brush first, covers every pixel of each frame: the
    // viewport's own erase beforehand was a second full-screen fill for nothing.
    if (view->viewport()->palette().brush(view->viewport()->backgroundRole()).isOpaque())
        view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setScene(scene);
}

namespace {

// Where centreOn last put the middle of a view, kept on the view itself.
const char *const centreProperty = "velmoraCentre";

double scaleOf(const QGraphicsView *view)
{
    return std::hypot(view->transform().m11(), view->transform().m12());
}

} // namespace

Robot *shownRobotAt(const QGraphicsView *view, const QPoint &viewportPoint)
{
    const auto *viewer = dynamic_cast<const Viewer *>(view->scene());
    if (!viewer)
        return nullptr;
    // The pixel as the scene sees it: zoomed far out, it is wider than any robot.
    const QPolygonF pixel = view->mapToScene(QRect(viewportPoint, QSize(1, 1)));
    const std::vector<Robot *> &near = viewer->robotsNear(pixel.boundingRect(), scaleOf(view));
    // The body first, then anywhere in the figure's box: ears and tail count as the robot too;
    // the topmost robot, the last drawn, wins.
    for (const QRectF &part : {Robot::bodyRect, Robot::figureBounds}) {
        for (auto robot = near.rbegin(); robot != near.rend(); ++robot) {
            QPainterPath inRobot;
            inRobot.addPolygon((*robot)->mapFromScene(pixel));
            inRobot.closeSubpath();
            if (viewer->isShown(**robot) && inRobot.intersects(part))
                return *robot;
        }
    }
    return nullptr;
}

QRectF reachableArea(const QGraphicsView *view, const QPointF &around)
{
    // Scroll bars count whole pixels in an int: an area of robots at 1e30, say, would put the
    // middle of the view out of their reach. So the area is at most 2^30 pixels across, around
    // the point the user looks at; Find and Follow move that point wherever the robot is.
    const double half = double(1 << 29) / scaleOf(view);
    return QRectF(around.x() - half, around.y() - half, 2 * half, 2 * half);
}

void keepAreaReachable(QGraphicsView *view, const QPointF &around)
{
    const QRectF area = view->sceneRect().intersected(reachableArea(view, around));
    if (area != view->sceneRect())
        view->setSceneRect(area);
}

void centreOn(QGraphicsView *view, const QPointF &at)
{
    const QSizeF visible = QSizeF(view->viewport()->size()) / scaleOf(view);
    QRectF around(QPointF(), visible);
    around.moveCenter(at);
    QRectF area = view->sceneRect();
    if (!area.contains(around))
        area |= around;
    area &= reachableArea(view, at);
    if (area != view->sceneRect())
        view->setSceneRect(area);
    view->centerOn(at);
    view->setProperty(centreProperty, at);
}

QPointF centreOf(const QGraphicsView *view)
{
    // Zoomed far out, a pixel spans more of the scene than a robot's distance from the middle:
    // the point last centred on is the better answer, while it is still in the middle.
    const QPointF middle = QRectF(view->viewport()->rect()).center();
    const QVariant kept = view->property(centreProperty);
    if (kept.isValid()) {
        const QPointF at = view->viewportTransform().map(kept.toPointF());
        if (std::abs(at.x() - middle.x()) <= 1 && std::abs(at.y() - middle.y()) <= 1)
            return kept.toPointF();
    }
    return view->viewportTransform().inverted().map(middle);
}
