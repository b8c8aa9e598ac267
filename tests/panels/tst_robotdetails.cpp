#include "panels/robotdetails.h"
#include "panels/sparkline.h"
#include "support/robotarena.h"

#include <QtTest>

using robotarena::Arena;
using robotarena::start;

// The inspector: the selected robot's record, its swatch and its plots.
class TestRobotDetails : public QObject
{
    Q_OBJECT

private slots:
    void inspectorShowsValuesAndSwatch();
    void plotsShowTheThirtySecondsBeforeTheMomentShown();
    void aRobotSelectedLaterPlotsWhatItSent_data();
    void aRobotSelectedLaterPlotsWhatItSent();
    void aBigSwarmsPastIsReadOverSeveralRefreshes();
};

namespace {

// Robot 3's speed is the tick it is sent at; the inspector samples it every refresh interval,
// the clock moving on by as much.
void sendAndSample(Arena &arena, RobotDetails &inspector, int tick)
{
    arena.now = start + qint64(tick) * RobotDetails::refreshMs;
    const QByteArray record = records::robot(3, 75, 200, 90, 550, 100);
    arena.link.receiveBytes(records::withField(record, protocol::Speed, QByteArray::number(tick)));
    inspector.refresh();
}

QVector<float> speedsPlotted(const RobotDetails &inspector)
{
    return inspector.plots().first()->series().first().values;
}

} // namespace

void TestRobotDetails::inspectorShowsValuesAndSwatch()
{
    Arena arena;
    RobotDetails inspector(&arena.link.scene, &arena.selection);
    inspector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&inspector));
    QCOMPARE(inspector.valueText(QStringLiteral("Robot")), QStringLiteral("none selected"));
    arena.selection.select(3);
    QCOMPARE(inspector.valueText(QStringLiteral("Robot")), QStringLiteral("3"));
    QCOMPARE(inspector.valueText(QStringLiteral("Position")), QStringLiteral("550.0, 100.0"));
    QCOMPARE(inspector.valueText(QStringLiteral("Heading")), QStringLiteral("0.50 rad · 29°"));
    QCOMPARE(inspector.valueText(QStringLiteral("Speed (units/s)")), QStringLiteral("43"));
    QCOMPARE(inspector.valueText(QStringLiteral("Battery (%)")), QStringLiteral("87"));
    QCOMPARE(inspector.swatchColour(), QColor(75, 200, 90));
    // The swatch as a person sees it: a patch of the body colour, a line of text tall.
    const QImage shot = inspector.grab().toImage();
    int swatchPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            swatchPixels += QColor(shot.pixel(x, y)) == QColor(75, 200, 90);
    }
    QVERIFY2(swatchPixels >= 16 * 12, qPrintable(QString::number(swatchPixels)));

    // The plots fill as records come, and hold at most 30 seconds.
    for (int tick = 1; tick < 5; ++tick)
        sendAndSample(arena, inspector, tick);
    // The first sample is the one taken as the robot was selected.
    QCOMPARE(speedsPlotted(inspector), QVector<float>({43, 1, 2, 3, 4}));
    for (int tick = 5; tick < RobotDetails::historySamples + 50; ++tick)
        sendAndSample(arena, inspector, tick);
    QCOMPARE(speedsPlotted(inspector).size(), RobotDetails::historySamples);
    QCOMPARE(speedsPlotted(inspector).last(), float(RobotDetails::historySamples + 49));
}

void TestRobotDetails::plotsShowTheThirtySecondsBeforeTheMomentShown()
{
    Arena arena;
    RobotDetails inspector(&arena.link.scene, &arena.selection);
    inspector.show();
    arena.selection.select(3);
    // A minute of samples, one every tenth of a second after the one taken on selecting.
    for (int tick = 1; tick <= 600; ++tick)
        sendAndSample(arena, inspector, tick);

    // Twenty seconds in: the plot runs from the first sample to the moment's.
    arena.link.showMoment(start + 20'000);
    inspector.refresh();
    QVector<float> speeds = speedsPlotted(inspector);
    QCOMPARE(speeds.size(), 201);
    QCOMPARE(speeds.first(), 43.0f);
    QCOMPARE(speeds.last(), 200.0f);
    QCOMPARE(inspector.valueText(QStringLiteral("Speed (units/s)")), QStringLiteral("200"));

    // Fifty seconds in: a full thirty seconds, the last sample the moment's.
    arena.link.showMoment(start + 50'000);
    inspector.refresh();
    speeds = speedsPlotted(inspector);
    QCOMPARE(speeds.size(), RobotDetails::historySamples);
    QCOMPARE(speeds.first(), 201.0f);
    QCOMPARE(speeds.last(), 500.0f);

    // Live again: the latest thirty seconds.
    arena.link.showLive();
    inspector.refresh();
    QCOMPARE(speedsPlotted(inspector).last(), 600.0f);
}

namespace {

constexpr qint64 live = -1;

struct LaterRow
{
    const char *name;
    qint64 selectedAt; // the moment shown as robot 4 is selected, or live
    qint64 thenAt;     // the moment shown next, or live
    int filled;        // how much of the plot has records (it starts late before any)
    float first, last; // robot 4's speeds at the plot's ends
};

// Robot 4's speed is 1000 plus the tick it was sent at, a record every tenth of a second for
// a minute after the arena's first (speed 44); nobody selected it while they came.
const LaterRow laterRows[] = {
    {"selected live", live, live, 300, 1301, 1600},
    {"selected in the past", 50'000, 50'000, 300, 1201, 1500},
    {"then a step back", 50'000, 45'000, 300, 1151, 1450},
    {"then played on", 20'000, 26'000, 261, 44, 1260},
    {"then far back", 50'000, 10'000, 101, 44, 1100},
    {"then far on", 10'000, 50'000, 300, 1201, 1500},
    {"then live", 30'000, live, 300, 1301, 1600},
};

} // namespace

void TestRobotDetails::aRobotSelectedLaterPlotsWhatItSent_data()
{
    QTest::addColumn<qint64>("selectedAt");
    QTest::addColumn<qint64>("thenAt");
    QTest::addColumn<int>("filled");
    QTest::addColumn<float>("first");
    QTest::addColumn<float>("last");
    for (const LaterRow &row : laterRows)
        QTest::newRow(row.name) << row.selectedAt << row.thenAt << row.filled << row.first
                                << row.last;
}

// The plots of a robot nobody watched come from the records kept: a robot that got stuck a
// while ago can be picked out afterwards and its past read.
void TestRobotDetails::aRobotSelectedLaterPlotsWhatItSent()
{
    QFETCH(qint64, selectedAt);
    QFETCH(qint64, thenAt);
    QFETCH(int, filled);
    QFETCH(float, first);
    QFETCH(float, last);
    Arena arena;
    RobotDetails inspector(&arena.link.scene, &arena.selection);
    inspector.setKept(&arena.link.history);
    inspector.show();
    for (int tick = 1; tick <= 600; ++tick) {
        arena.now = start + qint64(tick) * RobotDetails::refreshMs;
        const QByteArray record = records::robot(4, 75, 200, 90, 550, 100);
        arena.link.receiveBytes(
            records::withField(record, protocol::Speed, QByteArray::number(1000 + tick)));
    }
    const auto show = [&arena](qint64 moment) {
        if (moment == live)
            arena.link.showLive();
        else
            arena.link.showMoment(start + moment);
    };
    show(selectedAt);
    arena.selection.select(4);
    show(thenAt);
    inspector.refresh();
    const QVector<float> speeds = speedsPlotted(inspector);
    QCOMPARE(speeds.size(), filled);
    QCOMPARE(speeds.first(), first);
    QCOMPARE(speeds.last(), last);
    // Every slot between holds the record that stood then: one tick a slot.
    for (int slot = 2; slot < speeds.size(); ++slot)
        QCOMPARE(speeds[slot] - speeds[slot - 1], 1.0f);
}

// A thousand robots at 10 Hz keep 300,000 records in 30 s: more than one refresh reads. The
// plot grows back from the moment over a few refreshes and ends whole, with no slot missed.
void TestRobotDetails::aBigSwarmsPastIsReadOverSeveralRefreshes()
{
    Arena arena;
    RobotDetails inspector(&arena.link.scene, &arena.selection);
    inspector.setKept(&arena.link.history);
    constexpr int others = 1000;
    for (int tick = 1; tick <= 400; ++tick) {
        const qint64 ms = start + qint64(tick) * RobotDetails::refreshMs;
        const QByteArray record = records::withField(records::robot(4, 75, 200, 90, 550, 100),
                                                     protocol::Speed, QByteArray::number(tick));
        arena.link.history.append(ms, 4, record.chopped(1).toStdString());
        for (int robot = 100; robot < 100 + others; ++robot)
            arena.link.history
                .append(ms, uint32_t(robot),
                        records::robot(robot, 1, 2, 3, 4, 5).chopped(1).toStdString());
    }
    arena.now = start + 400 * RobotDetails::refreshMs;
    arena.link.showMoment(start + 35'000);
    arena.selection.select(4);
    QVERIFY(speedsPlotted(inspector).size() < RobotDetails::historySamples);
    QCOMPARE(speedsPlotted(inspector).last(), 350.0f);
    for (int refresh = 0; refresh < 5; ++refresh)
        inspector.refresh();
    const QVector<float> speeds = speedsPlotted(inspector);
    QCOMPARE(speeds.size(), RobotDetails::historySamples);
    QCOMPARE(speeds.first(), 51.0f);
    for (int slot = 1; slot < speeds.size(); ++slot)
        QCOMPARE(speeds[slot] - speeds[slot - 1], 1.0f);
}

QTEST_MAIN(TestRobotDetails)
#include "tst_robotdetails.moc"
