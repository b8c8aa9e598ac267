#include "link/protocol.h"
#include "link/recordstream.h"
#include "sim/swarm.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QSize arena(10240, 6400);
constexpr double quarterTurn = M_PI / 2;

// The sensors as their definition reads: each wall distance and light sector from its own angle.
long long wallReading(const Swarm::Robot &robot, int side)
{
    const double angle = robot.heading + side * quarterTurn;
    const double dx = std::cos(angle), dy = std::sin(angle);
    double distance = 1e9;
    if (dx > 1e-9)
        distance = std::min(distance, (arena.width() - robot.x) / dx);
    if (dx < -1e-9)
        distance = std::min(distance, -robot.x / dx);
    if (dy > 1e-9)
        distance = std::min(distance, (arena.height() - robot.y) / dy);
    if (dy < -1e-9)
        distance = std::min(distance, -robot.y / dy);
    return std::lround(std::min(distance, 255.0));
}

long long lightReading(const Swarm::Robot &robot, int sector)
{
    const double towardX = arena.width() / 2.0 - robot.x, towardY = arena.height() / 2.0 - robot.y;
    const double bearing = std::atan2(towardY, towardX);
    const double brightness = 255.0 / (1.0 + std::hypot(towardX, towardY) / 100.0);
    const double facing = std::cos(bearing - robot.heading - sector * quarterTurn / 2);
    return std::lround(std::max(0.0, facing) * brightness);
}

} // namespace

// The simulator's records: written on two cores at the cap, yet exact.
class TestSwarm : public QObject
{
    Q_OBJECT

private slots:
    void everyRobotMovesOnceATick();
    void recordsOnTwoCoresEqualOneByOne();
    void recordsCarryEachRobotsValues();
};

void TestSwarm::everyRobotMovesOnceATick()
{
    // At the cap the moves are shared out between cores: each robot must move, once.
    constexpr double rate = 20;
    Swarm swarm(int(protocol::maxRobots), arena, 5, rate);
    for (int tick = 0; tick < 3; ++tick) {
        const QVector<Swarm::Robot> before = swarm.robots();
        swarm.step();
        for (int i = 0; i < before.size(); ++i) {
            const Swarm::Robot &now = swarm.robots()[i];
            if (now.bumped)
                continue; // a wall cut the move short
            const double moved = std::hypot(now.x - before[i].x, now.y - before[i].y);
            QVERIFY2(std::abs(moved - now.speed / rate) < 1e-6, qPrintable(QString::number(i)));
            QCOMPARE(now.headingCos, std::cos(now.heading));
        }
    }
}

void TestSwarm::recordsOnTwoCoresEqualOneByOne()
{
    Swarm swarm(int(protocol::maxRobots), arena, 7, 20);
    QVERIFY(swarm.robots().size() >= Swarm::fewestRobotsToShare);
    for (int tick = 0; tick < 3; ++tick) {
        swarm.step();
        QByteArray oneByOne;
        for (int i = 0; i < swarm.robots().size(); ++i)
            oneByOne += swarm.recordsOf(i, i + 1);
        const QByteArray shared = swarm.records();
        QCOMPARE(shared.size(), oneByOne.size());
        QVERIFY(shared == oneByOne);
    }
}

void TestSwarm::recordsCarryEachRobotsValues()
{
    // Read back with the viewer's own functions, against the values and the sensors' definition.
    using namespace protocol;
    Swarm swarm(int(maxRobots), arena, 11, 20);
    for (int tick = 0; tick < 5; ++tick)
        swarm.step();
    const QByteArray stream = swarm.records();
    int from = 0;
    std::string_view record;
    RecordValues values{};
    int sensorsOffByOne = 0;
    for (int i = 0; i < swarm.robots().size(); ++i) {
        QVERIFY(nextRecord(stream, from, recordDelimiter, record));
        QCOMPARE(parseRecordFields(record, values), int(fieldCount));
        const Swarm::Robot &robot = swarm.robots()[i];
        QCOMPARE(values[RobotNumber], float(i));
        QCOMPARE(values[Red], float(robot.color.red));
        QVERIFY(std::abs(values[X] - robot.x) <= 0.005 + 1e-3);
        QVERIFY(std::abs(values[Y] - robot.y) <= 0.005 + 1e-3);
        QVERIFY(std::abs(values[Heading] - robot.heading) <= 0.00005 + 1e-6);
        QCOMPARE(values[Tick], float(swarm.tick()));
        for (int side = 0; side < 4; ++side) {
            const long long defined = wallReading(robot, side);
            const auto sent = (long long)values[size_t(WallAhead + side)];
            // One sine for four sides may round a reading on the edge of .5 the other way.
            QVERIFY2(std::abs(sent - defined) <= 1, qPrintable(QString::number(i)));
            sensorsOffByOne += sent != defined;
        }
        for (int sector = 0; sector < 8; ++sector) {
            const long long defined = lightReading(robot, sector);
            const auto sent = (long long)values[size_t(Light0 + sector)];
            QVERIFY2(std::abs(sent - defined) <= 1, qPrintable(QString::number(i)));
            sensorsOffByOne += sent != defined;
        }
    }
    QVERIFY(!nextRecord(stream, from, recordDelimiter, record));
    // Rounding ties are rare: nearly every reading is the one its definition gives.
    QVERIFY2(sensorsOffByOne < swarm.robots().size() / 100,
             qPrintable(QString::number(sensorsOffByOne)));
}

QTEST_MAIN(TestSwarm)
#include "tst_swarm.moc"
