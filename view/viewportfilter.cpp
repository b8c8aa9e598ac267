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

bool ViewportFilter::escapeFor(QEvent *event, bool wanted)
{
    const QEvent::Type type = event->type();
    if (!wanted || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // Accepted, the override hands the key to the view as a key press instead of a shortcut.
    event->accept();
    return true;
}
