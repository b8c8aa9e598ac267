#pragma once

#include <QGraphicsView>
#include <QSizeF>

// A view showing the scene's part from its origin, `sceneSize` of it at `scale`, and nothing
// else: no frame, no scroll bars, the view as large as that part. Pixels of its picture then
// stand at known places of the scene.
inline void showFromOrigin(QGraphicsView &view, const QSizeF &sceneSize, double scale = 1)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setSceneRect(QRectF(QPointF(), sceneSize));
    view.setTransform(QTransform::fromScale(scale, scale));
    view.resize((sceneSize * scale).toSize());
}
