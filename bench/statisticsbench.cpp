#include "bench/statisticsbench.h"

#include "app/livestatistics.h"
#include "bench/benchreport.h"
#include "link/receivedatafromserver.h"
#include "scene/robot.h"

#include <QElapsedTimer>
#include <QGraphicsView>

#include <cstdio>

void runStatisticsBench(BenchReport &report)
{
    ReceiveDataFromServer link;
    link.scene.robotAt(9999);
    // Shown and fresh, stamped as the link stamps a record.
    for (Robot *robot : link.scene.robots) {
        robot->hasData = true;
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(link.scene.nowMs(), Qt::UTC);
    }
    QGraphicsView view(&link.scene);
    LiveStatistics statistics(&link, &view);

    constexpr int refreshes = 2000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < refreshes; ++i)
        statistics.refresh();
    const double micros = clock.nsecsElapsed() / 1e3 / refreshes;
    const double share = micros / (LiveStatistics::refreshMs * 1e3);
    std::printf("statistics: one refresh over 10,000 robots takes %.1f us, every %d ms: %.4f%% of a core\n", micros,
                LiveStatistics::refreshMs, share * 100);
    report.add({"statistics widget: share of one core", share * 100, 0.1, "%", "< 0.1% (nothing measurable)",
                share * 100 < 0.1});
}
