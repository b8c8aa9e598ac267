/*
 * Turns a Shift and left button drag into a rectangle in scene coordinates and hands it to the
 * scene's colouring. That colouring holds the limit: drawing and the Escape check read it back
 * from there, and this class keeps just the starting corner and whether a drag is on. A press
 * starts the limit, moves stretch it, and a release ends the drag.
 */
#include "view/arealimit.h"

#include "scene/viewer.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>

AreaLimit::AreaLimit(QGraphicsView *view, Viewer *scene)
    : ViewportFilter(view)
    , scene(scene)
{
    // The overlay captures this, so the object has to live as long as the scene still calls its
    // overlays.
    scene->overlays.push_back([this](QPainter *painter, const QRectF &) { draw(painter); });
}

void AreaLimit::clear()
{
    dragging = false;
    scene->colouring.limitTo(std::nullopt);
    viewport->update();
}

bool AreaLimit::viewEvent(QEvent *event)
{
    if (!isEscape(event) || !scene->colouring.limit())
        return false;
    // Accepted, the override hands the key to the view as a key press instead of a shortcut.
    event->accept();
    // The override is only accepted; the limit goes once, with the key press that follows.
    if (event->type() == QEvent::KeyPress)
        clear();
    return true;
}

bool AreaLimit::viewportEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF at = view->mapToScene(mouse->pos());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ShiftModifier))
            return false;
        start = at;
        dragging = true;
        scene->colouring.limitTo(QRectF(start, at));
    } else if (!dragging) {
        return false;
    } else if (type == QEvent::MouseMove) {
        // A drag up or to the left gives a negative width or height: from (10, 10) to (4, 6)
        // becomes a corner at (4, 6) and a size of 6 x 4.
        scene->colouring.limitTo(QRectF(start, at).normalized());
    } else if (mouse->button() == Qt::LeftButton) {
        dragging = false;
        // A click without a drag limits nothing.
        if (QRectF(start, at).normalized().isEmpty())
            scene->colouring.limitTo(std::nullopt);
    }
    viewport->update();
    return true;
}

void AreaLimit::draw(QPainter *painter) const
{
    const std::optional<QRectF> &area = scene->colouring.limit();
    if (!area)
        return;
    painter->save();
    // Outlined only: a tint would change the colours of the robots inside, which may carry a
    // value.
    painter->setBrush(Qt::NoBrush);
    QPen pen(QColor(0, 90, 200), 2, Qt::DashLine);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawRect(*area);
    painter->restore();
}
