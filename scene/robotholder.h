#pragma once

#include <QGraphicsItem>

// The parent item of every robot of a scene: hidden, without contents and bounds, at the
// scene's origin. Qt's paint, which visits every top-level item, and its sorting of them
// after one is added, stop here instead of going over the whole swarm.
class RobotHolder : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };

    RobotHolder();

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
