#include "bench/statisticsbench.h"

#include "bench/benchreport.h"
#include "link/receivedatafromserver.h"
#include "panels/detailsdock.h"
#include "panels/livestatistics.h"
#include "panels/robotdetails.h"
#include "panels/swarmstatistics.h"
#include "scene/robot.h"
#include "view/robotselection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QMainWindow>

#include <cmath>
#include <cstdio>

namespace {

// 10,000 robots, shown and fresh, stamped as the link stamps a record.
void showTenThousand(ReceiveDataFromServer &link)
{
    link.scene.robotAt(9999);
    for (Robot *robot : link.scene.robots) {
        robot->hasData = true;
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(link.scene.nowMs(), Qt::UTC);
    }
}

// A robot on the move: every carried value changes from one record to the next, as the
// simulator's do, so that no plot is a flat line.
void moveOn(Robot &robot, int tick)
{
    robot.scalar7 = tick;
    robot.scalar8 = int32_t(40 + 30 * std::sin(tick * 0.21));
    robot.scalar9 = int32_t(500 * std::sin(tick * 0.13));
    robot.scalar10 = 100 - tick / 40 % 100;
    for (int i = 0; i < 4; ++i)
        robot.block11[i] = int32_t(300 + 250 * std::sin(tick * 0.05 + i));
    for (int i = 0; i < 8; ++i)
        robot.block15[i] = int32_t(500 + 400 * std::cos(tick * 0.07 + i * 0.8));
    robot.switch23 = tick % 37 < 3;
    robot.switch24 = tick / 90 % 2;
}

} // namespace

void runStatisticsBench(BenchReport &report)
{
    ReceiveDataFromServer link;
    showTenThousand(link);
    QGraphicsView view(&link.scene);
    LiveStatistics statistics(&link, &view);

    constexpr int refreshes = 2000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < refreshes; ++i)
        statistics.refresh();
    const double micros = clock.nsecsElapsed() / 1e3 / refreshes;
    const double share = micros / (LiveStatistics::refreshMs * 1e3);
    std::printf("statistics: one refresh over 10,000 robots takes %.1f us, every %d ms: %.4f%% of "
                "a core\n",
                micros, LiveStatistics::refreshMs, share * 100);
    report.add({"statistics widget: share of one core", share * 100, 0.1, "%",
                "< 0.1% (nothing measurable)", share * 100 < 0.1});
}

void runDetailsBench(BenchReport &report)
{
    ReceiveDataFromServer link;
    showTenThousand(link);
    // The inspector's dock as it opens beside the view of a 1100 x 700 window: every plot shown.
    QMainWindow window;
    auto *view = new QGraphicsView(&link.scene);
    window.setCentralWidget(view);
    auto *selection = new RobotSelection(view, &link.scene);
    selection->select(42);
    auto *dock = new DetailsDock(&link.scene, selection, &window);
    dock->details()->setKept(&link.history);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    RobotDetails &inspector = *dock->details();
    // A full 30 seconds of history, then refreshes as the dock makes them: values, plots, paint.
    // The scene's clock moves on a refresh interval each time, the robot fresh at every one.
    qint64 now = link.scene.nowMs();
    link.scene.setClock([&now] { return now; });
    Robot &robot = *link.scene.robots[42];
    const auto nextRecord = [&](int tick) {
        now += RobotDetails::refreshMs;
        moveOn(robot, tick);
        robot.lastUpdate = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
    };
    for (int i = 0; i < RobotDetails::historySamples; ++i) {
        nextRecord(i);
        inspector.refresh();
    }
    constexpr int refreshes = 200;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < refreshes; ++i) {
        nextRecord(RobotDetails::historySamples + i);
        inspector.refresh();
        // What changed is painted, as the event loop would.
        QApplication::processEvents();
    }
    const double ms = clock.nsecsElapsed() / 1e6 / refreshes;
    std::printf("inspector: one refresh with 30 s of plots, painted, takes %.3f ms\n", ms);
    report.add(
        {"inspector shown: one refresh", ms, 1, "ms", "< 1 ms (hidden: no timer runs)", ms < 1});
}

void runSwarmStatisticsBench(BenchReport &report)
{
    ReceiveDataFromServer link;
    showTenThousand(link);
    link.scene.colouring.colourBy(protocol::Battery);
    SwarmStatistics panel(&link.scene);
    panel.resize(300, 600);
    panel.show();
    QApplication::processEvents();
    // A full minute of trend first, then refreshes as the timer makes them (summary, histogram
    // and trend lines handed over), each painted afterwards as the event loop would.
    const int perMinute = SwarmStatistics::trendSeconds * SwarmStatistics::refreshesPerSecond;
    const auto refreshOnce = [&](int tick) {
        for (Robot *robot : link.scene.robots)
            moveOn(*robot, tick + int(robot->id));
        panel.refresh();
    };
    for (int tick = 0; tick < perMinute; ++tick)
        refreshOnce(tick);
    constexpr int refreshes = 100;
    double refreshMs = 0;
    QElapsedTimer clock;
    for (int i = 0; i < refreshes; ++i) {
        for (Robot *robot : link.scene.robots)
            moveOn(*robot, perMinute + i + int(robot->id));
        clock.start();
        panel.refresh();
        refreshMs += clock.nsecsElapsed() / 1e6;
        QApplication::processEvents();
    }
    const double ms = refreshMs / refreshes;
    std::printf("swarm statistics: one refresh over 10,000 robots takes %.3f ms\n", ms);
    report.add({"swarm statistics: one refresh, 10,000 robots", ms, 2, "ms", "< 2 ms", ms < 2});
}
