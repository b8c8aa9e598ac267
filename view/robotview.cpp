#include "view/robotview.h"

#include "scene/robot.h"
#include "scene/viewer.h"

#include <QGraphicsScene>
#include <QGraphicsView>

void configureRobotView(QGraphicsView *view, QGraphicsScene *scene)
{
    view->setRenderHint(QPainter::Antialiasing, true);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Every robot sets the brushes it needs, so the view need not save the painter per item.
    view->setOptimizationFlags(QGraphicsView::DontSavePainterState);
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // The background may be a tiled image: draw it once, reuse it every frame.
    view->setCacheMode(QGraphicsView::CacheBackground);
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setScene(scene);
}

Robot *shownRobotAt(const QGraphicsView *view, const QPoint &viewportPoint)
{
    const auto *viewer = dynamic_cast<const Viewer *>(view->scene());
    if (!viewer)
        return nullptr;
    // The body first, then anywhere in the figure's box: ears and tail count as the robot too.
    for (const Qt::ItemSelectionMode mode :
         {Qt::IntersectsItemShape, Qt::IntersectsItemBoundingRect}) {
        const QList<QGraphicsItem *> under = view->items(QRect(viewportPoint, QSize(1, 1)), mode);
        for (QGraphicsItem *item : under) {
            Robot *robot = qgraphicsitem_cast<Robot *>(item);
            if (robot && viewer->isShown(*robot))
                return robot;
        }
    }
    return nullptr;
}

void centreOn(QGraphicsView *view, const QPointF &at)
{
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    QRectF around(QPointF(), visible.size());
    around.moveCenter(at);
    if (!view->sceneRect().contains(around))
        view->setSceneRect(view->sceneRect().united(around));
    view->centerOn(at);
}
