#pragma once

#include "scene/robot.h"

#include <QGraphicsScene>

// The straightforward robot the goals are measured against: the full figure at every size,
// and a scene query for its ears in every paint (with the scene's default BSP index).
class ReferenceRobot : public Robot
{
public:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (hasData)
            drawFigure(painter, color,
                       !scene()->collidingItems(this, Qt::IntersectsItemShape).isEmpty());
    }
};
