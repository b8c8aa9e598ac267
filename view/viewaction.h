#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QGraphicsView;
class QString;

// Puts an action on the view: its shortcuts work while the view has focus, and it is listed in
// the view's context menu. The menus and their shortcuts stay as they are.
QAction *addViewAction(QGraphicsView *view, QAction *action, const QList<QKeySequence> &keys);
// The same for a new action of the view's, with this text.
QAction *addViewAction(QGraphicsView *view, const QString &text, const QList<QKeySequence> &keys);
