#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <cstdint>

class QGraphicsView;
class ReceiveDataFromServer;

// Robots shown, records per second and frames per second, refreshed twice a second at the
// right end of the status bar. Reads counters the link and the view keep anyway.
class LiveStatistics : public QLabel
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 500;

    LiveStatistics(const ReceiveDataFromServer *link, QGraphicsView *view, QWidget *parent = nullptr);

    void refresh();
    int shownRobots() const { return robotsShown; }
    double recordsPerSecond() const { return recordRate; }
    double framesPerSecond() const { return frameRate; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const ReceiveDataFromServer *link;
    // Kept from the start: events still arrive while the view is being destroyed.
    QWidget *viewport;
    QTimer timer;
    QElapsedTimer clock;
    uint64_t recordsAtLastRefresh = 0;
    uint64_t frames = 0;
    uint64_t framesAtLastRefresh = 0;
    int robotsShown = 0;
    double recordRate = 0;
    double frameRate = 0;
};
