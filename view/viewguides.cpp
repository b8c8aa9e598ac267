#include "view/viewguides.h"

#include "render/logicalsize.h"
#include "render/scalebar.h"
#include "scene/viewer.h"
#include "view/viewaction.h"

#include <QAction>
#include <QGraphicsView>
#include <QPainter>

#include <cmath>

ViewGuides::ViewGuides(QGraphicsView *view, Viewer *scene)
    : QObject(view)
    , scaleBar(addViewAction(view, tr("Scale bar"), {QKeySequence(Qt::Key_B)}))
    , grid(addViewAction(view, tr("Grid"), {QKeySequence(Qt::Key_G)}))
    , scaleBarPicture(std::make_unique<ScaleBar>())
{
    scaleBar->setCheckable(true);
    scaleBar->setChecked(true);
    grid->setCheckable(true);
    connect(scaleBar, &QAction::toggled, view->viewport(), qOverload<>(&QWidget::update));
    connect(grid, &QAction::toggled, view->viewport(), qOverload<>(&QWidget::update));
    // Both under the robots: a guide never hides a robot, not even one that Fit puts in the
    // corner the scale bar stands in.
    scene->underlays.push_back(
        [this](QPainter *painter, const QRectF &exposed) { drawGrid(painter, exposed); });
    scene->underlays.push_back(
        [this](QPainter *painter, const QRectF &) { drawScaleBar(painter); });
}

ViewGuides::~ViewGuides() = default;

double ViewGuides::gridSpacing(double pixelsPerUnit)
{
    // Never closer than 40 pixels, never farther than 100: 1, 2 or 5 times a power of ten.
    return ScaleBar::roundLength(100 / pixelsPerUnit);
}

static double pixelsPerUnitOf(const QPainter *painter)
{
    const QTransform &transform = painter->worldTransform();
    return std::hypot(transform.m11(), transform.m12());
}

void ViewGuides::drawScaleBar(QPainter *painter)
{
    if (!scaleBar->isChecked())
        return;
    const double pixelsPerUnit = pixelsPerUnitOf(painter);
    const QRect area(QPoint(), logicalSizeOf(*painter->device()).toSize());
    painter->save();
    painter->resetTransform();
    scaleBarPicture->paint(*painter, area, pixelsPerUnit);
    painter->restore();
}

void ViewGuides::drawGrid(QPainter *painter, const QRectF &exposed) const
{
    if (!grid->isChecked())
        return;
    const double spacing = gridSpacing(pixelsPerUnitOf(painter));
    // Zoomed out past what a transform can be inverted at, the exposed area means nothing.
    if (!(spacing > 0) || exposed.width() / spacing > 4000 || exposed.height() / spacing > 4000)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QColor(0, 0, 0, 28), 0));
    // Counted, not added up: far from the origin a small step would not move a sum.
    const double firstX = std::floor(exposed.left() / spacing);
    const double firstY = std::floor(exposed.top() / spacing);
    const int columns = int(std::ceil(exposed.width() / spacing));
    const int rows = int(std::ceil(exposed.height() / spacing));
    for (int k = 0; k <= columns; ++k) {
        const double x = (firstX + k) * spacing;
        painter->drawLine(QPointF(x, exposed.top()), QPointF(x, exposed.bottom()));
    }
    for (int k = 0; k <= rows; ++k) {
        const double y = (firstY + k) * spacing;
        painter->drawLine(QPointF(exposed.left(), y), QPointF(exposed.right(), y));
    }
    painter->restore();
}
