/*
 * Feeds a swarm of twelve robots with known speeds to the statistics panel and compares its
 * summary, texts and trend with numbers worked out by hand. The panel takes its field from the
 * scene's colouring until one is picked in its own box, and each refresh() sums up the robots as
 * of the moment shown. The tests set the clock, apply records and then refresh, in that order,
 * because a robot silent for two seconds is no longer counted.
 */
#include "panels/histogramchart.h"
#include "panels/sparkline.h"
#include "panels/swarmstatistics.h"
#include "support/robotarena.h"

#include <QComboBox>
#include <QtTest>

using robotarena::Arena;
using robotarena::start;

// The statistics panel: which value it sums up, and its minute of percentiles.
class TestSwarmStatistics : public QObject
{
    Q_OBJECT

private slots:
    void followsTheColouringUntilPickedHere();
    void trendKeepsAMinuteAndStartsAgainWhenTheMomentGoesBack();
    void summedUpAsOfTheMomentShown();
};

void TestSwarmStatistics::followsTheColouringUntilPickedHere()
{
    // Set before the panel exists, so the numbers in its texts do not depend on the machine's
    // locale.
    QLocale::setDefault(QLocale::c());
    // Twelve robots; robot n's speed is 40 + n, every battery at 87.
    Arena arena;
    SwarmStatistics panel(&arena.link.scene);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.field(), protocol::Battery);
    // Twelve equal values have no range to divide, so one bin holds them all.
    QCOMPARE(panel.summary().bins, QVector<int>({12}));

    arena.link.scene.colouring.colourBy(protocol::Speed);
    panel.refresh();
    QCOMPARE(panel.field(), protocol::Speed);
    QCOMPARE(panel.summary().count, 12);
    QCOMPARE(panel.numbersText(), QStringLiteral("12 robots shown · least 40 · greatest 51"));
    // Grabbing makes the chart paint, so the texts read next are from the present summary.
    panel.histogram()->grab();
    QVERIFY(panel.histogram()->paintedTexts().contains(QStringLiteral("40")));

    // Picked by the user, the value stays when the colouring changes.
    auto *box = panel.findChild<QComboBox *>();
    box->setFocus();
    // One step up in the box, as a user would do it, must land on the entry before Speed in
    // protocol::fields.
    QTest::keyClick(box, Qt::Key_Up);
    const protocol::Field picked = panel.field();
    QCOMPARE(picked, protocol::fields[protocol::Speed - 1].field);
    arena.link.scene.colouring.colourBy(protocol::Battery);
    panel.refresh();
    QCOMPARE(panel.field(), picked);
}

void TestSwarmStatistics::trendKeepsAMinuteAndStartsAgainWhenTheMomentGoesBack()
{
    Arena arena;
    SwarmStatistics panel(&arena.link.scene);
    arena.link.scene.colouring.colourBy(protocol::Speed);
    const int perMinute = SwarmStatistics::trendSeconds * SwarmStatistics::refreshesPerSecond;
    // Moves the clock first, then gives every robot a record at that time, so none falls silent
    // and all twelve stay in the summary.
    const auto refreshAt = [&](qint64 ms) {
        arena.now = ms;
        for (int n = 0; n < 12; ++n)
            arena.apply(n, arena.link.scene.robots[n]->pos(), int(ms - start));
        panel.refresh();
    };
    // Forty refreshes more than a minute holds, so the oldest samples must drop out. Multiplying
    // before dividing keeps rounding from adding up over the steps.
    for (int k = 0; k < perMinute + 40; ++k)
        refreshAt(start + k * 1000 / SwarmStatistics::refreshesPerSecond);
    const QVector<Sparkline::Series> &lines = panel.trend()->series();
    QCOMPARE(lines.size(), 4);
    // A minute, both ends counted.
    QCOMPARE(lines[0].values.size(), perMinute + 1);
    // The lines come in the order mean, p10, p50, p90, each ending in the latest summary's value.
    QCOMPARE(lines[0].values.last(), float(panel.summary().mean));
    QCOMPARE(lines[1].values.last(), float(panel.summary().p10));
    QCOMPARE(lines[2].values.last(), float(panel.summary().p50));
    QCOMPARE(lines[3].values.last(), float(panel.summary().p90));

    // Ten seconds back, the samples already plotted lie in the future, so only the new one
    // remains.
    refreshAt(arena.now - 10'000);
    QCOMPARE(panel.trend()->series()[0].values.size(), 1);
}

void TestSwarmStatistics::summedUpAsOfTheMomentShown()
{
    // Speeds 40 to 51 at first; two seconds later 100 to 111, and robots 6 to 11 silent.
    Arena arena;
    arena.link.scene.colouring.colourBy(protocol::Speed);
    SwarmStatistics panel(&arena.link.scene);
    arena.now = start + 2000;
    for (int n = 0; n < 6; ++n) {
        QByteArray record = records::robot(n, 30, 200, 90, 100 + n * 10, 100);
        arena.link.receiveBytes(
            records::withField(record, protocol::Speed, QByteArray::number(100 + n)));
    }
    panel.refresh();
    // The least is 100 only if the silent robots, with speeds from 46 to 51, are left out.
    QCOMPARE(panel.summary().count, 6);
    QCOMPARE(panel.summary().minimum, 100.0);

    // Half a second in, the second round of records has not come yet and all twelve first ones are
    // fresh.
    arena.link.showMoment(start + 500);
    panel.refresh();
    QCOMPARE(panel.summary().count, 12);
    QCOMPARE(panel.summary().minimum, 40.0);
    QCOMPARE(panel.summary().maximum, 51.0);
    // The minute of trend starts again at the moment shown.
    QCOMPARE(panel.trend()->series()[0].values.size(), 1);

    arena.link.showLive();
    panel.refresh();
    // Live again, the greatest is robot 5's 100 + 5.
    QCOMPARE(panel.summary().maximum, 105.0);
}

QTEST_MAIN(TestSwarmStatistics)
#include "tst_swarmstatistics.moc"
