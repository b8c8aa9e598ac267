#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cstdint>

class FrameCounter;
class QGraphicsView;
class ReceiveDataFromServer;

// Robots shown, records per second and frames per second, refreshed twice a second at the
// right end of the status bar. Reads counters the link and the view keep anyway.
class LiveStatistics : public QLabel
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 500;

    LiveStatistics(const ReceiveDataFromServer *link, QGraphicsView *view,
                   QWidget *parent = nullptr);

    void refresh();
    int shownRobots() const { return robotsShown; }
    double recordsPerSecond() const { return recordRate; }
    double framesPerSecond() const { return frameRate; }

private:
    const ReceiveDataFromServer *link;
    // A child of the view: gone with it, so asked through a guard.
    QPointer<FrameCounter> frames;
    QTimer timer;
    QElapsedTimer clock;
    uint64_t recordsAtLastRefresh = 0;
    uint64_t framesAtLastRefresh = 0;
    int robotsShown = 0;
    double recordRate = 0;
    double frameRate = 0;
};
