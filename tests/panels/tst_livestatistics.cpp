/*
 * Sends a known number of records over a live link and checks the robots and the record rate that
 * the statistics show after a refresh.
 */
#include "link/receivedatafromserver.h"
#include "panels/livestatistics.h"
#include "support/peerfixture.h"
#include "support/records.h"

#include <QGraphicsView>
#include <QtTest>

// Robots shown, records and frames per second in the status bar.
class TestLiveStatistics : public QObject
{
    Q_OBJECT

private slots:
    void statisticsCountRobotsAndRecordsFromALiveLink();
};

void TestLiveStatistics::statisticsCountRobotsAndRecordsFromALiveLink()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QGraphicsView view(&link.scene);
    LiveStatistics statistics(&link, &view);
    QVERIFY(fixture.connect(link));

    // Ten ticks of five robots make 50 records, sent as one block that the link has to split.
    QByteArray block;
    for (int tick = 0; tick < 10; ++tick) {
        for (int robot = 0; robot < 5; ++robot)
            block += records::robot(robot, 10, 20, 30, robot * 50, tick);
    }
    fixture.send(block);
    // All must be applied before the first refresh, or late ones would count towards the second.
    QTRY_COMPARE(link.appliedRecordCount(), 50u);
    statistics.refresh();

    QCOMPARE(statistics.shownRobots(), 5);
    QVERIFY(statistics.recordsPerSecond() > 0);
    QVERIFY2(statistics.text().startsWith(QStringLiteral("5 robots · ")),
             qPrintable(statistics.text()));
    // Nothing has come since the last refresh, so the rate falls to zero.
    statistics.refresh();
    QCOMPARE(statistics.recordsPerSecond(), 0.0);
}

QTEST_MAIN(TestLiveStatistics)
#include "tst_livestatistics.moc"
