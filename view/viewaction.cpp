/*
 * Attaches actions with shortcuts to a view; an action made from text has the view as its parent,
 * which deletes it.
 */
#include "view/viewaction.h"

#include <QAction>
#include <QGraphicsView>

QAction *addViewAction(QGraphicsView *view, QAction *action, const QList<QKeySequence> &keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(action);
    return action;
}

QAction *addViewAction(QGraphicsView *view, const QString &text, const QList<QKeySequence> &keys)
{
    return addViewAction(view, new QAction(text, view), keys);
}
