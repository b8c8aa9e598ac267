/*
 * Checks the summary of a value over the swarm in two ways: from plain numbers against results
 * worked out by hand, and from a scene's robots. In the scene, only robots that are still shown
 * and lie inside the colouring's area count. That test narrows one arena step by step, from twelve
 * robots to six to two, so each step builds on the state left by the one before.
 */
#include "scene/swarmsummary.h"
#include "support/robotarena.h"

#include <QtTest>

#include <vector>

using robotarena::Arena;
using robotarena::start;

// Lets QVariant carry the vector, which a test table's column needs.
Q_DECLARE_METATYPE(std::vector<double>)

// A carried value summed up over the swarm: what the statistics panel shows.
class TestSwarmSummary : public QObject
{
    Q_OBJECT

private slots:
    void summarisesHandMadeValues_data();
    void summarisesHandMadeValues();
    void coversTheRobotsShownInsideTheArea();
};

void TestSwarmSummary::summarisesHandMadeValues_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("p10");
    QTest::addColumn<double>("p50");
    QTest::addColumn<double>("p90");
    QTest::addColumn<QVector<int>>("bins");

    // Percentiles between neighbours: rank p × (n − 1) of the sorted values.
    static const struct
    {
        const char *name;
        std::vector<double> values;
        double mean, p10, p50, p90;
        // A narrow range has a bin for each whole number: 1 to 9 gives nine. A wide one has twenty
        // equal bins: over 0 to 100 each is 5 wide, so 40 falls in bin 8, and 100, which would be
        // bin 20, goes into bin 19.
        QVector<int> bins;
    } rows[] = {
        {"none", {}, 0, 0, 0, 0, {}},
        {"one robot", {5}, 5, 5, 5, 5, {1}},
        {"one to ten",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         5.5,
         1.9,
         5.5,
         9.1,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"unsorted, with repeats",
         {3, 1, 2, 2, 9, 4},
         3.5,
         1.5,
         2.5,
         6.5,
         {1, 2, 1, 1, 0, 0, 0, 0, 1}},
        {"a flag", {0, 1, 1, 1}, 0.75, 0.3, 1, 1, {1, 3}},
        {"a wide range: twenty bins, the greatest in the last",
         {0, 100, 40, 60},
         50,
         12,
         50,
         88,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"below zero", {-30, -10, -20}, -20, -28, -20, -12, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    // Worked for the unsorted row, sorted 1, 2, 2, 3, 4, 9: p10 has rank 0.1 × 5 = 0.5, halfway
    // from 1 to 2, so 1.5; p90 has rank 4.5, halfway from 4 to 9, so 6.5.
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.values << int(row.values.size()) << row.mean << row.p10
                                << row.p50 << row.p90 << row.bins;
}

void TestSwarmSummary::summarisesHandMadeValues()
{
    QFETCH(std::vector<double>, values);
    QFETCH(int, count);
    QFETCH(double, mean);
    QFETCH(double, p10);
    QFETCH(double, p50);
    QFETCH(double, p90);
    QFETCH(QVector<int>, bins);

    const SwarmSummary summary = SwarmSummary::of(values);
    QCOMPARE(summary.count, count);
    QCOMPARE(summary.mean, mean);
    QCOMPARE(summary.p10, p10);
    QCOMPARE(summary.p50, p50);
    QCOMPARE(summary.p90, p90);
    QCOMPARE(summary.bins, bins);
    // With no values the min and max searches return end(), which must not be dereferenced.
    if (count > 0) {
        QCOMPARE(summary.minimum, *std::min_element(values.begin(), values.end()));
        QCOMPARE(summary.maximum, *std::max_element(values.begin(), values.end()));
    }
}

void TestSwarmSummary::coversTheRobotsShownInsideTheArea()
{
    // Twelve robots in rows of four, 150 apart; robot n's speed is 40 + n.
    Arena arena;
    SwarmSummary all = SwarmSummary::of(arena.link.scene, protocol::Speed);
    QCOMPARE(all.count, 12);
    QCOMPARE(all.minimum, 40.0);
    QCOMPARE(all.maximum, 51.0);
    QCOMPARE(all.p50, 45.5);

    // Robots 6 to 11 fall silent: a second and a half later only the others are shown.
    arena.now = start + 1500;
    // The robots report from where they already stand, so the area further down still finds them
    // in their places.
    for (int n = 0; n < 6; ++n)
        arena.apply(n, arena.link.scene.robots[n]->pos(), 2);
    all = SwarmSummary::of(arena.link.scene, protocol::Speed);
    QCOMPARE(all.count, 6);
    QCOMPARE(all.maximum, 45.0);

    // The first row's second and third robots.
    arena.link.scene.colouring.limitTo(QRectF(200, 50, 200, 100));
    // The limit is read from the scene's colouring, not passed in. Robots 1 and 2 carry 41 and 42,
    // hence two bins of one each.
    const SwarmSummary inside = SwarmSummary::of(arena.link.scene, protocol::Speed);
    QCOMPARE(inside.count, 2);
    QCOMPARE(inside.minimum, 41.0);
    QCOMPARE(inside.maximum, 42.0);
    QCOMPARE(inside.bins, QVector<int>({1, 1}));
}

QTEST_MAIN(TestSwarmSummary)
#include "tst_swarmsummary.moc"
