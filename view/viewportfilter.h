#pragma once

#include <QObject>

class QGraphicsView;

// Base of the behaviours that watch a view's viewport: sees its events before the view does.
class ViewportFilter : public QObject
{
    Q_OBJECT

public:
    explicit ViewportFilter(QGraphicsView *view);

protected:
    // Returns true to take the event from the view.
    virtual bool viewportEvent(QEvent *event) = 0;
    // The view's own events (keys reach the view, not its viewport); true takes them.
    virtual bool viewEvent(QEvent *) { return false; }
    // Whether the event is Esc pressed, as a key or as the shortcut it may be. Esc is also the
    // view's shortcut for clearing the selection: a behaviour with something that Esc ends
    // accepts the event and takes it, so one press ends one thing. Ask this first, the rest
    // after: the view's events arrive while the window is torn down, its model perhaps gone.
    static bool isEscape(const QEvent *event);
    bool eventFilter(QObject *watched, QEvent *event) final;

    QGraphicsView *const view;
    // Kept from the start: events still arrive while the view is being destroyed, when it no
    // longer answers for its viewport.
    QWidget *const viewport;
};
