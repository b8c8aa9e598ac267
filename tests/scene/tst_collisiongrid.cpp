#include "scene/robot.h"
#include "scene/viewer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

namespace {

// Compares the grid's answer with Qt's own shape collision query for every robot, or for every
// `stride`th in a large scene (Qt's query walks the whole scene each time).
void compareWithQt(Viewer &scene, const char *situation, int stride = 1)
{
    for (int i = 0; i < scene.robots.size(); i += stride) {
        Robot *robot = scene.robots[i];
        if (robot->scene() != &scene)
            continue;
        const bool qt = !scene.collidingItems(robot, Qt::IntersectsItemShape).isEmpty();
        if (scene.collides(robot) != qt) {
            QFAIL(qPrintable(QStringLiteral("%1: robot %2 at (%3, %4) turned %5: Qt says %6")
                                 .arg(QLatin1String(situation))
                                 .arg(robot->id)
                                 .arg(robot->pos().x(), 0, 'g', 17)
                                 .arg(robot->pos().y(), 0, 'g', 17)
                                 .arg(robot->rotation())
                                 .arg(qt)));
        }
    }
}

void place(Robot *robot, qreal x, qreal y, qreal degrees)
{
    robot->setPos(x, y);
    robot->setRotation(degrees);
}

// One frame of a part of the scene (none: all of it), as a view paints it.
void paintPart(Viewer &scene, const QRectF &part)
{
    QImage frame(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    scene.render(&painter, QRectF(), part);
}

void paintAll(Viewer &scene)
{
    paintPart(scene, QRectF());
}

struct ParkingWork
{
    uint64_t freshFrame; // answering every robot once, from scratch
    uint64_t parking;    // the paint in which every robot parks
};

// Comparisons the grid makes while a swarm of this size, spread so that some robots meet, is
// painted fresh, then goes stale at once and parks itself in one paint; every answer is
// checked afterwards.
ParkingWork comparisonsToPark(int robots)
{
    qint64 now = 0;
    Viewer scene;
    scene.setClock([&now] { return now; });
    scene.robotAt(uint32_t(robots - 1));
    QRandomGenerator random(robots);
    const int side = int(std::sqrt(double(robots)));
    for (Robot *robot : qAsConst(scene.robots)) {
        const int at = int(robot->id);
        place(robot, (at % side) * 30 + random.bounded(10.0), (at / side) * 45,
              random.bounded(360.0));
        robot->hasData = true;
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    }
    paintAll(scene);
    const uint64_t freshFrame = scene.collisionComparisons();
    now = 5000;
    paintAll(scene);
    const uint64_t parking = scene.collisionComparisons() - freshFrame;
    for (const Robot *robot : qAsConst(scene.robots)) {
        if (robot->hasData || robot->pos() != Robot::parkingPosition)
            qFatal("robot %u did not park", robot->id);
    }
    compareWithQt(scene, "after the swarm parked", 97);
    return {freshFrame, parking};
}

} // namespace

class TestCollisionGrid : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithQtOnRandomScenes_data();
    void agreesWithQtOnRandomScenes();
    void agreesWithQtOnEdgeCases_data();
    void agreesWithQtOnEdgeCases();
    void agreesWithQtAtTheTouch_data();
    void agreesWithQtAtTheTouch();
    void followsRobotsThatMoveOrLeave();
    void followsRobotsWhileCellsComeAndGo();
    void followsRobotsMovedAndTurnedAtOnce_data();
    void followsRobotsMovedAndTurnedAtOnce();
    void followsMovesMadeBeforeItIsAsked_data();
    void followsMovesMadeBeforeItIsAsked();
    void answersSharedBetweenCoresAgreeWithQt();
    void aFrameOfAPartComparesOnlyThatPart();
    void aSwarmParkingInOnePaintCostsWhatMovingItDoes();
};

void TestCollisionGrid::agreesWithQtOnRandomScenes_data()
{
    QTest::addColumn<int>("robots");
    QTest::addColumn<double>("area");
    QTest::addColumn<bool>("rightAngles");

    QTest::newRow("crowded, any angle") << 300 << 400.0 << false;
    QTest::newRow("sparse, any angle") << 300 << 3000.0 << false;
    QTest::newRow("crowded, right angles") << 300 << 400.0 << true;
    QTest::newRow("across cell borders") << 500 << 1000.0 << false;
}

void TestCollisionGrid::agreesWithQtOnRandomScenes()
{
    QFETCH(int, robots);
    QFETCH(double, area);
    QFETCH(bool, rightAngles);

    QRandomGenerator random(20261216);
    for (int round = 0; round < 5; ++round) {
        Viewer scene;
        scene.robotAt(uint32_t(robots - 1));
        for (Robot *robot : qAsConst(scene.robots)) {
            const qreal degrees = rightAngles ? 90.0 * random.bounded(4)
                                              : random.bounded(720.0) - 360.0;
            place(robot, random.bounded(area) - area / 2, random.bounded(area) - area / 2, degrees);
        }
        compareWithQt(scene, "random scene");
        // A few moves keep the worked-out answers; those near the moves are asked afresh.
        for (int i = 0; i < 5; ++i) {
            Robot *robot = scene.robots[random.bounded(robots)];
            place(robot, robot->pos().x() + random.bounded(60.0) - 30, robot->pos().y(),
                  random.bounded(360.0));
            compareWithQt(scene, "after a few moves");
        }
        scene.robots[0]->setPos(Robot::parkingPosition);
        compareWithQt(scene, "after one robot parked");
        // Move half of them and ask again.
        for (int i = 0; i < robots; i += 2)
            place(scene.robots[i], random.bounded(area), random.bounded(area),
                  random.bounded(360.0));
        compareWithQt(scene, "after moves");
    }
}

void TestCollisionGrid::agreesWithQtOnEdgeCases_data()
{
    QTest::addColumn<QPointF>("second");
    QTest::addColumn<qreal>("firstRotation");
    QTest::addColumn<qreal>("secondRotation");

    static const struct
    {
        const char *name;
        QPointF second;
        qreal firstRotation;
        qreal secondRotation;
    } cases[] = {
        {"same place", {0, 0}, 0, 0},
        {"edges touch side by side", {20, 0}, 0, 0},
        {"edges touch end to end", {0, 40}, 0, 0},
        {"corners touch", {20, 40}, 0, 0},
        {"just apart", {20.000001, 0}, 0, 0},
        {"turned, edges touch", {40, 0}, 90, 90},
        {"crossing at right angles", {15, 0}, 0, 90},
        {"diagonal near miss", {29, 29}, 45, 45},
        {"far away", {1e6, 1e6}, 0, 0},
        {"huge coordinates together", {1e30, 1e30}, 0, 0},
    };
    for (const auto &c : cases)
        QTest::newRow(c.name) << c.second << c.firstRotation << c.secondRotation;
}

void TestCollisionGrid::agreesWithQtOnEdgeCases()
{
    QFETCH(QPointF, second);
    QFETCH(qreal, firstRotation);
    QFETCH(qreal, secondRotation);

    Viewer scene;
    scene.robotAt(2);
    const QPointF first = second.x() > 1e20 ? QPointF(1e30, 1e30 - 30) : QPointF(0, 0);
    place(scene.robots[0], first.x(), first.y(), firstRotation);
    place(scene.robots[1], second.x(), second.y(), secondRotation);
    place(scene.robots[2], -5000, -5000, 0);
    compareWithQt(scene, "edge case");
}

void TestCollisionGrid::agreesWithQtAtTheTouch_data()
{
    QTest::addColumn<double>("around");

    // Where a double's step is a fraction of a unit, about one, and many units.
    static const struct
    {
        const char *name;
        double around;
    } places[] = {
        {"near the origin", 3},
        {"ten thousand out", -1e4},
        {"a hundred million out", 1e8},
        {"ten million million out", 1e13},
    };
    for (const auto &at : places)
        QTest::newRow(at.name) << at.around;
}

void TestCollisionGrid::agreesWithQtAtTheTouch()
{
    QFETCH(double, around);

    // Pairs of any turns, the second slid along a line away from the first to the last place
    // where Qt still finds them meeting and the first where it does not: a touch as near as
    // doubles tell, where the bodies' gap is rounding alone.
    QRandomGenerator random(20261220);
    Viewer scene;
    scene.robotAt(1);
    Robot *first = scene.robots[0];
    Robot *second = scene.robots[1];
    int compared = 0;
    for (int pair = 0; pair < 60; ++pair) {
        const QPointF from(around + random.bounded(50.0), around - random.bounded(50.0));
        const double direction = random.bounded(2 * M_PI);
        const QPointF step(std::cos(direction), std::sin(direction));
        const qreal turn = random.bounded(360.0);
        place(first, from.x(), from.y(), random.bounded(360.0));
        place(second, from.x(), from.y(), turn);
        double meeting = 0;
        double apart = 2 * CollisionGrid::reach;
        for (int halving = 0; halving < 80 && apart - meeting > 0; ++halving) {
            const double middle = (meeting + apart) / 2;
            if (middle == meeting || middle == apart)
                break;
            place(second, from.x() + middle * step.x(), from.y() + middle * step.y(), turn);
            (first->collidesWithItem(second) ? meeting : apart) = middle;
        }
        for (double distance : {meeting, apart}) {
            place(second, from.x() + distance * step.x(), from.y() + distance * step.y(), turn);
            // Right at the touch, Qt's answer may hang on which of the two asks; where it does
            // not, the grid's is the same for both.
            const bool qt = first->collidesWithItem(second);
            if (qt != second->collidesWithItem(first))
                continue;
            ++compared;
            QCOMPARE(scene.collides(first), qt);
            QCOMPARE(scene.collides(second), qt);
        }
    }
    QVERIFY2(compared >= 60, "Qt's answer at the touch hung on the asker for most pairs");
}

void TestCollisionGrid::followsRobotsThatMoveOrLeave()
{
    Viewer scene;
    scene.robotAt(2);
    place(scene.robots[0], 0, 0, 0);
    place(scene.robots[1], 10, 0, 0);
    place(scene.robots[2], 500, 500, 0);
    QVERIFY(scene.collides(scene.robots[0]));

    scene.robots[1]->setPos(495, 505);
    QVERIFY(!scene.collides(scene.robots[0]));
    QVERIFY(scene.collides(scene.robots[2]));

    scene.removeItem(scene.robots[1]);
    QVERIFY(!scene.collides(scene.robots[2]));
    scene.addItem(scene.robots[1]);
    QVERIFY(scene.collides(scene.robots[2]));
}

void TestCollisionGrid::followsRobotsWhileCellsComeAndGo()
{
    // One robot roams far enough to leave more empty cells behind than are kept, so that they
    // are dropped, then comes back beside the other, into the next cell, made anew.
    Viewer scene;
    scene.robotAt(1);
    Robot *staying = scene.robots[0];
    Robot *roaming = scene.robots[1];
    const qreal cell = CollisionGrid::cellSize;
    place(staying, cell - 5, 10, 0);
    place(roaming, cell + 5, 10, 0);
    QVERIFY(scene.collides(staying));
    const int steps = int(CollisionGrid::spareStamps) * 2;
    for (int step = 1; step <= steps; ++step) {
        place(roaming, cell + 5 + step * cell, 10 + (step % 3) * cell, 0);
        // Asked at every step, so that each answer must be told of the move that follows.
        QVERIFY2(!scene.collides(staying), qPrintable(QString::number(step)));
    }
    place(roaming, cell + 5, 10, 0);
    QVERIFY(scene.collides(staying));
    QVERIFY(scene.collides(roaming));
    place(roaming, cell + 5, 10 + cell, 0);
    QVERIFY(!scene.collides(staying));
    // Into a cell that never was, on another side.
    place(roaming, cell - 5, -5, 0);
    QVERIFY(scene.collides(staying));
    compareWithQt(scene, "back beside it");
}

void TestCollisionGrid::followsRobotsMovedAndTurnedAtOnce_data()
{
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<qreal>("degrees");
    QTest::addColumn<bool>("meets");

    // The second robot starts at (25, 0), upright, beside the first at the origin: apart.
    static const struct
    {
        const char *name;
        QPointF to;
        qreal degrees;
        bool meets;
    } cases[] = {
        {"turned in place, into the first", {25, 0}, 90, true},
        {"moved and turned at once, into it", {29, 0}, 90, true},
        {"moved and turned at once, out of reach", {35, 10}, 0, false},
        {"moved only", {15, 0}, 0, true},
    };
    for (const auto &c : cases)
        QTest::newRow(c.name) << c.to << c.degrees << c.meets;
}

void TestCollisionGrid::followsRobotsMovedAndTurnedAtOnce()
{
    QFETCH(QPointF, to);
    QFETCH(qreal, degrees);
    QFETCH(bool, meets);

    Viewer scene;
    scene.robotAt(1);
    place(scene.robots[0], 0, 0, 0);
    place(scene.robots[1], 25, 0, 0);
    QVERIFY(!scene.collides(scene.robots[0]));
    // The scene hears of such a move once; its answers must still see both halves of it.
    scene.robots[1]->moveTo(to, degrees);
    QCOMPARE(scene.robots[1]->pos(), to);
    QCOMPARE(scene.robots[1]->rotation(), degrees);
    QCOMPARE(scene.collides(scene.robots[0]), meets);
    compareWithQt(scene, "moved and turned at once");
}

namespace {

// What a robot does between two questions to the grid.
struct Step
{
    enum Kind { Move, Leave, Come };
    Kind kind;
    int robot;
    qreal x = 0;
    qreal y = 0;
    qreal degrees = 0;
};

// Four robots: 0 and 1 meet at the origin, 2 and 3 stand alone far off.
const struct
{
    const char *name;
    std::vector<Step> steps;
} movesBeforeAsked[] = {
    {"away and back", {{Step::Move, 1, 300, 300}, {Step::Move, 1, 12, 0}}},
    {"through a cell to another", {{Step::Move, 1, 300, 300}, {Step::Move, 1, 505, 500}}},
    {"away, then out of the scene", {{Step::Move, 1, 505, 500}, {Step::Leave, 1}}},
    {"away, out and in again", {{Step::Move, 1, 505, 500}, {Step::Leave, 1}, {Step::Come, 1}}},
    {"out, moved, in again elsewhere",
     {{Step::Leave, 1}, {Step::Move, 1, 995, 0}, {Step::Come, 1}}},
    {"apart, then turned into the other", {{Step::Move, 1, 25, 0}, {Step::Move, 1, 25, 0, 90}}},
    {"both moved into a third", {{Step::Move, 0, 990, 5}, {Step::Move, 1, 1010, -5, 45}}},
};

} // namespace

void TestCollisionGrid::followsMovesMadeBeforeItIsAsked_data()
{
    QTest::addColumn<int>("row");
    for (size_t row = 0; row < std::size(movesBeforeAsked); ++row)
        QTest::newRow(movesBeforeAsked[row].name) << int(row);
}

void TestCollisionGrid::followsMovesMadeBeforeItIsAsked()
{
    // Moves reach the grid's cells only when it is next asked: whatever happened meanwhile,
    // the answers worked out before must give way to the robots as they stand.
    QFETCH(int, row);
    Viewer scene;
    scene.robotAt(3);
    place(scene.robots[0], 0, 0, 0);
    place(scene.robots[1], 10, 0, 0);
    place(scene.robots[2], 500, 500, 0);
    place(scene.robots[3], 1000, 0, 0);
    compareWithQt(scene, "before");
    for (const Step &step : movesBeforeAsked[row].steps) {
        Robot *robot = scene.robots[step.robot];
        if (step.kind == Step::Move)
            place(robot, step.x, step.y, step.degrees);
        else if (step.kind == Step::Leave)
            scene.removeItem(robot);
        else
            scene.addItem(robot);
    }
    compareWithQt(scene, "after");
    scene.settleMoves();
    compareWithQt(scene, "settled");
    // The scene deletes only the robots it holds.
    for (Robot *robot : scene.robots) {
        if (!robot->scene())
            scene.addItem(robot);
    }
}

void TestCollisionGrid::answersSharedBetweenCoresAgreeWithQt()
{
    // Enough robots in a frame for their answers to be shared out between two threads.
    const int robots = int(CollisionGrid::fewestBodiesToShare) + 200;
    QRandomGenerator random(20261217);
    Viewer scene;
    scene.setClock([] { return qint64(0); });
    scene.robotAt(uint32_t(robots - 1));
    for (Robot *robot : qAsConst(scene.robots)) {
        place(robot, random.bounded(1500.0), random.bounded(1500.0), random.bounded(360.0));
        robot->hasData = true;
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    }
    // The frame works out every answer, shared between the threads; a seventh are checked.
    paintAll(scene);
    compareWithQt(scene, "a large scene", 7);
    for (int i = 0; i < robots; i += 2)
        place(scene.robots[i], random.bounded(1500.0), random.bounded(1500.0),
              random.bounded(360.0));
    paintAll(scene);
    compareWithQt(scene, "after half of it moved", 7);
    // A frame of a part: the cells along its edges hold robots it does not ask about.
    for (int i = 0; i < robots; i += 3)
        place(scene.robots[i], random.bounded(1500.0), random.bounded(1500.0),
              random.bounded(360.0));
    paintPart(scene, QRectF(0, 0, 700, 1500));
    compareWithQt(scene, "after a frame of a part", 7);
    // As many robots shown as the grid holds, but not the same: one taken out of the scene
    // (shown, not held) and one without a record (held, not shown).
    scene.removeItem(scene.robots[1]);
    scene.robots[7]->hasData = false;
    for (int i = 0; i < robots; i += 3)
        place(scene.robots[i], random.bounded(1500.0), random.bounded(1500.0),
              random.bounded(360.0));
    paintAll(scene);
    compareWithQt(scene, "after a frame of other robots than the grid holds", 7);
    scene.addItem(scene.robots[1]); // the scene owns the robots in it
}

void TestCollisionGrid::aFrameOfAPartComparesOnlyThatPart()
{
    // Counted, not timed: after every robot moved, a frame of a hundredth of the arena
    // compares a small share of what a frame of all of it does. Robots taken out of the scene
    // and put back, or out for good, on the way: the grid still tells the two frames apart.
    const int robots = 6000;
    QRandomGenerator random(20261220);
    Viewer scene;
    scene.setClock([] { return qint64(0); });
    scene.robotAt(uint32_t(robots - 1));
    for (Robot *robot : qAsConst(scene.robots)) {
        robot->hasData = true;
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    }
    for (int i = 0; i < 100; ++i) {
        scene.removeItem(scene.robots[i]);
        scene.addItem(scene.robots[i]);
    }
    scene.removeItem(scene.robots[100]);
    const auto scatterAndCount = [&](const QRectF &part) {
        for (Robot *robot : qAsConst(scene.robots))
            place(robot, random.bounded(3000.0), random.bounded(3000.0), random.bounded(360.0));
        const uint64_t before = scene.collisionComparisons();
        paintPart(scene, part);
        return scene.collisionComparisons() - before;
    };
    const uint64_t whole = scatterAndCount(QRectF());
    const uint64_t part = scatterAndCount(QRectF(0, 0, 300, 300));
    qInfo("%llu comparisons for the whole arena, %llu for a hundredth of it", qulonglong(whole),
          qulonglong(part));
    scene.addItem(scene.robots[100]); // the scene owns the robots in it
    QVERIFY2(part * 20 < whole, "a frame of a part answers for the whole swarm");
}

void TestCollisionGrid::aSwarmParkingInOnePaintCostsWhatMovingItDoes()
{
    // Counted, not timed, against a fresh frame of the same swarm: parking it all costs a few
    // such frames, at any size. Asking everyone afresh every few parks would cost a frame per
    // few parks: dozens of frames at these sizes, and more the larger the swarm.
    for (int robots : {1500, 6000}) {
        const ParkingWork work = comparisonsToPark(robots);
        qInfo("%d robots: %llu comparisons for a fresh frame, %llu to park them all", robots,
              qulonglong(work.freshFrame), qulonglong(work.parking));
        QVERIFY(work.freshFrame > 0);
        QVERIFY2(work.parking <= 4 * work.freshFrame, "parking costs more than moving");
    }
}

QTEST_MAIN(TestCollisionGrid)
#include "tst_collisiongrid.moc"
