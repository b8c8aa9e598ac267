/*
 * Adds one for each paint event it is handed and lets the event go on.
 */
#include "view/framecounter.h"

#include <QEvent>

FrameCounter::FrameCounter(QGraphicsView *view)
    : ViewportFilter(view)
{}

bool FrameCounter::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++count;
    return false;
}
