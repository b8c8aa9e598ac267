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
};

void TestSwarmStatistics::followsTheColouringUntilPickedHere()
{
    QLocale::setDefault(QLocale::c());
    // Twelve robots; robot n's speed is 40 + n, every battery at 87.
    Arena arena;
    SwarmStatistics panel(&arena.link.scene);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.field(), protocol::Battery);
    QCOMPARE(panel.summary().bins, QVector<int>({12}));

    arena.link.scene.colouring.colourBy(protocol::Speed);
    panel.refresh();
    QCOMPARE(panel.field(), protocol::Speed);
    QCOMPARE(panel.summary().count, 12);
    QCOMPARE(panel.numbersText(), QStringLiteral("12 robots shown · least 40 · greatest 51"));
    panel.histogram()->grab();
    QVERIFY(panel.histogram()->paintedTexts().contains(QStringLiteral("40")));

    // Picked by the user, the value stays when the colouring changes.
    auto *box = panel.findChild<QComboBox *>();
    box->setFocus();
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
    const auto refreshAt = [&](qint64 ms) {
        arena.now = ms;
        for (int n = 0; n < 12; ++n)
            arena.apply(n, arena.link.scene.robots[n]->pos(), int(ms - start));
        panel.refresh();
    };
    for (int k = 0; k < perMinute + 40; ++k)
        refreshAt(start + k * 1000 / SwarmStatistics::refreshesPerSecond);
    const QVector<Sparkline::Series> &lines = panel.trend()->series();
    QCOMPARE(lines.size(), 4);
    // A minute, both ends counted.
    QCOMPARE(lines[0].values.size(), perMinute + 1);
    QCOMPARE(lines[0].values.last(), float(panel.summary().mean));
    QCOMPARE(lines[1].values.last(), float(panel.summary().p10));
    QCOMPARE(lines[2].values.last(), float(panel.summary().p50));
    QCOMPARE(lines[3].values.last(), float(panel.summary().p90));

    refreshAt(arena.now - 10'000);
    QCOMPARE(panel.trend()->series()[0].values.size(), 1);
}

QTEST_MAIN(TestSwarmStatistics)
#include "tst_swarmstatistics.moc"
