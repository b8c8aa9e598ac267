#include "view/viewportfilter.h"

#include <QGraphicsView>

ViewportFilter::ViewportFilter(QGraphicsView *view)
    : QObject(view)
    , view(view)
    , viewport(view->viewport())
{
    viewport->installEventFilter(this);
}

bool ViewportFilter::eventFilter(QObject *watched, QEvent *event)
{
    return watched == viewport && viewportEvent(event);
}
