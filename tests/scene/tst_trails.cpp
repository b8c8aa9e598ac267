#include "scene/robot.h"
#include "scene/trails.h"
#include "scene/viewer.h"
#include "view/robotview.h"

#include <QGraphicsView>
#include <QImage>
#include <QtTest>

namespace {

Robot *shown(Viewer &scene, uint32_t number, QPointF at, QColor body)
{
    Robot *robot = scene.robotAt(number);
    robot->setColor(body.red(), body.green(), body.blue());
    robot->setPos(at);
    robot->hasData = true;
    robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(scene.nowMs(), Qt::UTC);
    return robot;
}

} // namespace

// Where robots have been: bounded, fading, behind the figures.
class TestTrails : public QObject
{
    Q_OBJECT

private slots:
    void lengthStaysBounded();
    void onlyChosenRobotsOrAll();
    void drawnBehindTheFiguresAndFading();
};

void TestTrails::lengthStaysBounded()
{
    Viewer scene;
    Robot *robot = shown(scene, 0, {10, 10}, Qt::red);
    scene.trails.setFor(0, true);
    for (int i = 0; i < 3 * Trails::samplesKept; ++i) {
        robot->setPos(10 + i, 10);
        scene.trails.sample(scene.robots, scene.nowMs());
    }
    QCOMPARE(scene.trails.length(0), Trails::samplesKept);
    scene.trails.setFor(0, false);
    QCOMPARE(scene.trails.length(0), 0);
}

void TestTrails::onlyChosenRobotsOrAll()
{
    Viewer scene;
    shown(scene, 0, {10, 10}, Qt::red);
    shown(scene, 1, {50, 10}, Qt::blue);
    scene.robotAt(2); // never shown: no trail
    scene.trails.setFor(1, true);
    scene.trails.sample(scene.robots, scene.nowMs());
    QCOMPARE(scene.trails.length(0), 0);
    QCOMPARE(scene.trails.length(1), 1);
    scene.trails.setAll(true);
    scene.trails.sample(scene.robots, scene.nowMs());
    QCOMPARE(scene.trails.length(0), 1);
    QCOMPARE(scene.trails.length(2), 0);
    scene.trails.setAll(false);
    QVERIFY(scene.trails.anyOn());
    QCOMPARE(scene.trails.length(0), 0);
    QCOMPARE(scene.trails.length(1), 2);
}

void TestTrails::drawnBehindTheFiguresAndFading()
{
    // Robot 0 went along a line through where robot 1 stands.
    Viewer scene;
    Robot *mover = shown(scene, 0, {10, 100}, QColor(0, 0, 255));
    const QColor standing(200, 30, 30);
    shown(scene, 1, {130, 100}, standing)->setRotation(90);
    scene.trails.setFor(0, true);
    for (int x = 10; x <= 250; x += 8) {
        mover->setPos(x, 100);
        scene.trails.sample(scene.robots, scene.nowMs());
    }
    QGraphicsView view;
    configureRobotView(&view, &scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setBackgroundBrush(Qt::white);
    view.setSceneRect(0, 0, 300, 200);
    view.resize(300, 200);
    const auto frame = [&view] { return view.viewport()->grab().toImage(); };

    QImage shot = frame();
    // The standing robot's body covers the trail; the trail fades towards its old end.
    QCOMPARE(shot.pixelColor(130, 100), standing);
    const QColor old = shot.pixelColor(20, 100);
    const QColor recent = shot.pixelColor(200, 100);
    QCOMPARE(recent.blue(), 255);
    QVERIFY2(recent.red() < old.red() && old.red() < 255,
             qPrintable(QStringLiteral("%1 %2").arg(recent.red()).arg(old.red())));
    QCOMPARE(shot.pixelColor(20, 150), QColor(Qt::white));

    // Zoomed, the trail is drawn again where the line now is.
    view.scale(2, 2);
    shot = frame();
    const QPoint onTrail = view.mapFromScene(QPointF(90, 100));
    QCOMPARE(shot.pixelColor(onTrail).blue(), 255);
    QVERIFY(shot.pixelColor(onTrail).red() < 255);
    QCOMPARE(shot.pixelColor(onTrail + QPoint(0, 30)), QColor(Qt::white));

    // Turned off, it is gone at once.
    scene.trails.setFor(0, false);
    shot = frame();
    QCOMPARE(shot.pixelColor(onTrail), QColor(Qt::white));
}

QTEST_MAIN(TestTrails)
#include "tst_trails.moc"
