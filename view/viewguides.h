#pragma once

#include <QObject>

#include <memory>

class QAction;
class QGraphicsView;
class QPainter;
class QRectF;
class ScaleBar;
class Viewer;

// Guides to read distances in the view by, in scene units: a scale bar of a round length in
// a corner (B, shown at first) and a light grid under the robots (G).
class ViewGuides : public QObject
{
    Q_OBJECT

public:
    ViewGuides(QGraphicsView *view, Viewer *scene);
    ~ViewGuides() override;

    QAction *scaleBarAction() const { return scaleBar; }
    QAction *gridAction() const { return grid; }
    // The grid's spacing at a view scale: a round length some tens of pixels long.
    static double gridSpacing(double pixelsPerUnit);

private:
    void drawScaleBar(QPainter *painter);
    void drawGrid(QPainter *painter, const QRectF &exposed) const;
    QAction *scaleBar;
    QAction *grid;
    std::unique_ptr<ScaleBar> scaleBarPicture;
};
