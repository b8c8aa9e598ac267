/*
 * Turns running totals into rates: each refresh divides what the record and frame counts gained
 * since the last one by the time that really passed, then counts the robots shown.
 */
#include "panels/livestatistics.h"

#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "view/framecounter.h"

#include <QGraphicsView>

LiveStatistics::LiveStatistics(const ReceiveDataFromServer *link, QGraphicsView *view,
                               QWidget *parent)
    : QLabel(parent)
    , link(link)
    , frames(new FrameCounter(view))
{
    connect(&timer, &QTimer::timeout, this, &LiveStatistics::refresh);
    timer.start(refreshMs);
    // Started before the first refresh, which restarts it and needs a running clock.
    clock.start();
    refresh();
}

void LiveStatistics::refresh()
{
    // At least 1 ms, so that two refreshes within the same millisecond do not divide by zero.
    const double seconds = qMax<qint64>(1, clock.restart()) / 1000.0;
    const uint64_t records = link->appliedRecordCount();
    recordRate = (records - recordsAtLastRefresh) / seconds;
    // Once the counter is gone with its view, the old total gives a rate of 0.
    const uint64_t framesNow = frames ? frames->frames() : framesAtLastRefresh;
    frameRate = (framesNow - framesAtLastRefresh) / seconds;
    recordsAtLastRefresh = records;
    framesAtLastRefresh = framesNow;

    // Fresh robots only: a stale one that has not been painted since is no longer shown.
    robotsShown = 0;
    link->scene.forEachShown([this](const Robot &) { ++robotsShown; });
    setText(QStringLiteral("%1 robots · %2 records/s · %3 fps")
                .arg(robotsShown)
                .arg(qRound(recordRate))
                .arg(qRound(frameRate)));
}
