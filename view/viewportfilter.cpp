/*
 * Hands events to one of two hooks, depending on whether the viewport or the view itself received
 * them.
 */
#include "view/viewportfilter.h"

#include <QGraphicsView>
#include <QKeyEvent>

ViewportFilter::ViewportFilter(QGraphicsView *view)
    : QObject(view)
    , view(view)
    , viewport(view->viewport())
{
    viewport->installEventFilter(this);
    view->installEventFilter(this);
}

bool ViewportFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport)
        return viewportEvent(event);
    return watched == view && viewEvent(event);
}

bool ViewportFilter::isEscape(const QEvent *event)
{
    const QEvent::Type type = event->type();
    // Guards the cast below: both of these types arrive as a QKeyEvent.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Esc with a modifier held, such as Shift, does not count.
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}
