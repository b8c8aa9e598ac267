#pragma once

#include "view/viewportfilter.h"

#include <QTimer>

class QGraphicsView;
class Viewer;

// Makes sure robots whose records have stopped leave the picture on time: a robot parks itself
// only when painted, and with no records nothing else repaints. One single-shot timer, set to
// the moment the next shown robot goes stale, asks the live view for that paint; nothing
// shown, nothing armed.
class StalenessWatch : public ViewportFilter
{
    Q_OBJECT

public:
    // While the view is frozen nothing is repainted; the watch looks again this often.
    static constexpr int frozenRecheckMs = 1000;

    StalenessWatch(QGraphicsView *view, const Viewer *scene);

    bool isArmed() const { return timer.isActive(); }

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void arm();
    void expire();
    bool anyShown() const;

    const Viewer *scene;
    QTimer timer;
};
