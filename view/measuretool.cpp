/*
 * Measures distances in the scene while a checkable action is on. The action's checked state is
 * the mode itself: toggling it runs setMeasuring(), and the event handlers read it back. Mouse
 * drags shape a line kept in scene coordinates, which the overlay maps to the screen at each
 * repaint and labels with its length. Leaving the mode drops the line.
 */
#include "view/measuretool.h"

#include "scene/viewer.h"
#include "view/viewaction.h"

#include <QAction>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

MeasureTool::MeasureTool(QGraphicsView *view, Viewer *scene)
    : ViewportFilter(view)
    , action(addViewAction(view, tr("Measure"), {QKeySequence(Qt::Key_M)}))
{
    action->setCheckable(true);
    connect(action, &QAction::toggled, this, &MeasureTool::setMeasuring);
    scene->overlays.push_back([this](QPainter *painter, const QRectF &) { draw(painter); });
}

bool MeasureTool::isMeasuring() const
{
    return action->isChecked();
}

void MeasureTool::setMeasuring(bool on)
{
    // Escape comes here with the action still checked, so this emits toggled and runs the function
    // once more. That inner call changes nothing on the action, emits nothing, and so the
    // recursion ends.
    action->setChecked(on);
    if (on) {
        // Has to be read before the cross is set, as it is what leaving the mode puts back.
        before = viewport->cursor();
        viewport->setCursor(Qt::CrossCursor);
        return;
    }
    viewport->setCursor(before);
    measured = QLineF();
    dragging = false;
    viewport->update();
}

bool MeasureTool::viewEvent(QEvent *event)
{
    if (!isEscape(event) || !isMeasuring())
        return false;
    // Accepted, the override hands the key to the view as a key press instead of a shortcut.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        setMeasuring(false);
    return true;
}

bool MeasureTool::viewportEvent(QEvent *event)
{
    if (!isMeasuring())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF at = view->mapToScene(mouse->pos());
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        measured = QLineF(at, at);
        dragging = true;
    } else if (type == QEvent::MouseMove && dragging) {
        measured.setP2(at);
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // The line stays on show until the next press or the end of the mode.
        dragging = false;
    } else {
        return false;
    }
    viewport->update();
    return true;
}

QString MeasureTool::lengthText(double length)
{
    // Four significant digits, but never a power of ten written out in letters.
    const int decimals = length > 0 ? std::clamp(3 - int(std::floor(std::log10(length))), 0, 6) : 0;
    return tr("%1 units").arg(QLocale().toString(length, 'f', decimals));
}

void MeasureTool::draw(QPainter *painter) const
{
    // Right after a press both ends coincide and the line is null, yet the drag already shows its
    // zero length.
    if (measured.isNull() && !dragging)
        return;
    // Taken before resetTransform() discards it. Drawn in device coordinates, pens and text keep
    // their size at any zoom, while the length still comes from the scene line.
    const QTransform toDevice = painter->worldTransform();
    const QLineF onScreen = toDevice.map(measured);
    const QString text = lengthText(measured.length());
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(255, 255, 255, 200), 4, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(onScreen);
    // Half as wide as the pale line below it, which leaves a 1 pixel edge on either side.
    painter->setPen(QPen(QColor(200, 40, 0), 2, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(onScreen);
    const QFontMetrics metrics(painter->font());
    // The plate starts 10 pixels right of the line's end, and its lower edge lies 6 above it: 10
    // up, less the 4 added to the text height.
    const QRect plate(onScreen.p2().toPoint() + QPoint(10, -metrics.height() - 10),
                      QSize(metrics.horizontalAdvance(text) + 8, metrics.height() + 4));
    painter->fillRect(plate, QColor(255, 255, 255, 220));
    painter->setPen(Qt::black);
    painter->drawText(plate, Qt::AlignCenter, text);
    painter->restore();
}
