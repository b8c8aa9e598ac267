#pragma once

#include "view/viewportfilter.h"
#include <QDateTime>

#include <QObject>
#include <QString>

class QGraphicsView;
class Robot;

// Resting the mouse on a robot shows its latest record. Worked out only when the tooltip
// is asked for, so it costs nothing per record.
class RobotTooltip : public ViewportFilter
{
    Q_OBJECT

public:
    explicit RobotTooltip(QGraphicsView *view);

    // The tooltip text for a robot, as of `now`.
    static QString describe(const Robot &robot, const QDateTime &now);
    // The shown robot under a viewport point, or null.
    Robot *robotAt(const QPoint &viewportPoint) const;

protected:
    bool viewportEvent(QEvent *event) override;
};
