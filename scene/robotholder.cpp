#include "scene/robotholder.h"

RobotHolder::RobotHolder()
{
    setFlag(ItemHasNoContents);
    setVisible(false);
}

// Empty: it meets nothing, so collision queries never count it.
QRectF RobotHolder::boundingRect() const
{
    return QRectF();
}

void RobotHolder::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}
