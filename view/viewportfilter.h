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
    bool eventFilter(QObject *watched, QEvent *event) final;

    QGraphicsView *const view;
    // Kept from the start: events still arrive while the view is being destroyed, when it no
    // longer answers for its viewport.
    QWidget *const viewport;
};
