#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "support/processmemory.h"
#include "support/simprocess.h"
#include "view/robotview.h"

#include <QGraphicsView>
#include <QtTest>

#include <algorithm>
#include <limits>

// The live viewer against velmora-sim at a high rate with many robots, for a bounded time
// (VELMORA_SOAK_SECONDS, 60 by default): memory settles and every robot keeps updating. The
// history fills its budget and then drops its oldest records: its budget here is small, so
// that it is full within the run.
class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void viewerHoldsUpUnderLoad();
};

void TestSoak::viewerHoldsUpUnderLoad()
{
    constexpr int robots = 3000;
    const int seconds = qEnvironmentVariableIsSet("VELMORA_SOAK_SECONDS")
                            ? qEnvironmentVariableIntValue("VELMORA_SOAK_SECONDS")
                            : 60;
    SimProcess sim;
    QVERIFY(
        sim.start({"--robots", QString::number(robots), "--rate", "50", "--arena", "3000x2000"}));

    ReceiveDataFromServer link;
    constexpr qint64 historyBudget = 16 << 20;
    link.history.setBudget(historyBudget);
    QGraphicsView view;
    configureRobotView(&view, &link.scene);
    view.resize(1024, 700);
    view.show();
    view.fitInView(QRectF(0, 0, 3000, 2000), Qt::KeepAspectRatio);
    QVERIFY(link.connectToServer(QStringLiteral("127.0.0.1"), sim.port()));

    const int checkpoints = qMax(3, seconds / 10);
    const int firstHalf = checkpoints / 2;
    // Buffers (the socket's, the link's) fill and drain with the machine's load at each
    // instant, by megabytes; a leak raises the floor. So the lowest memory of the run's second
    // half is judged against the highest of its first.
    qint64 highestEarlier = 0;
    qint64 lowestLater = std::numeric_limits<qint64>::max();
    uint64_t lastCount = 0;
    // Each robot's tick counter (position 7) at the last checkpoint: a robot that keeps being
    // updated shows a later tick at the next one, however loaded the machine.
    QVector<int> lastTicks(robots, -1);
    for (int checkpoint = 1; checkpoint <= checkpoints; ++checkpoint) {
        QTest::qWait(seconds * 1000 / checkpoints);
        QCOMPARE(link.scene.robots.size(), robots);
        int fresh = 0;
        for (int i = 0; i < robots; ++i) {
            fresh += link.scene.robots[i]->scalar7 > lastTicks[i];
            lastTicks[i] = link.scene.robots[i]->scalar7;
        }
        const qint64 memory = processmemory::residentKiB();
        qInfo("after %d s: %llu records applied, %d of %d robots updated since the last check, "
              "%lld KiB resident, %lld KiB of history, %d KiB buffered",
              checkpoint * seconds / checkpoints,
              static_cast<unsigned long long>(link.appliedRecordCount()), fresh, robots, memory,
              link.history.bytesKept() >> 10, link.bufferedBytes() >> 10);
        QCOMPARE(fresh, robots);
        QVERIFY(link.appliedRecordCount() > lastCount);
        lastCount = link.appliedRecordCount();
        QVERIFY(link.bufferedBytes() <= ReceiveDataFromServer::maxBufferedBytes);
        QVERIFY(link.history.bytesKept() <= historyBudget);
        if (checkpoint <= firstHalf)
            highestEarlier = std::max(highestEarlier, memory);
        else
            lowestLater = std::min(lowestLater, memory);
    }
    // By the first half's end the scene is complete; the history may still be filling its
    // budget on a slow machine.
    const qint64 grown = lowestLater - highestEarlier;
    QVERIFY2(grown < 8 * 1024 + historyBudget / 1024,
             qPrintable(QStringLiteral("grew by %1 KiB after settling").arg(grown)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
