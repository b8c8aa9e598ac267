#include "app/robotview.h"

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
