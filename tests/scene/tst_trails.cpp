#include "scene/robot.h"
#include "scene/trails.h"
#include "scene/viewer.h"

#include <QImage>
#include <QRect>
#include <QTransform>
#include <QtTest>

namespace {

Robot *shown(Viewer &scene, uint32_t number, QPointF at, QColor body)
{
    Robot *robot = scene.robotAt(number);
    robot->setColor(body.red(), body.green(), body.blue());
    robot->setPos(at);
    robot->hasData = true;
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
    void drawnUnderWhatIsThereAndFading();
};

void TestTrails::lengthStaysBounded()
{
    Viewer scene;
    Robot *robot = shown(scene, 0, {10, 10}, Qt::red);
    scene.trails.setFor(0, true);
    for (int i = 0; i < 3 * Trails::samplesKept; ++i) {
        robot->setPos(10 + i, 10);
        scene.trails.sample(scene.robots);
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
    scene.trails.sample(scene.robots);
    QCOMPARE(scene.trails.length(0), 0);
    QCOMPARE(scene.trails.length(1), 1);
    scene.trails.setAll(true);
    scene.trails.sample(scene.robots);
    QCOMPARE(scene.trails.length(0), 1);
    QCOMPARE(scene.trails.length(2), 0);
    scene.trails.setAll(false);
    QVERIFY(scene.trails.anyOn());
    QCOMPARE(scene.trails.length(0), 0);
    QCOMPARE(scene.trails.length(1), 2);
}

void TestTrails::drawnUnderWhatIsThereAndFading()
{
    Viewer scene;
    Robot *robot = shown(scene, 0, {10, 20}, QColor(0, 0, 255));
    scene.trails.setAll(true);
    for (int x = 10; x <= 90; x += 8) {
        robot->setPos(x, 20);
        scene.trails.sample(scene.robots);
    }
    QImage layer(100, 40, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    // Something already there, opaque, as a figure would be: it stays on top.
    layer.setPixel(50, 20, qRgb(255, 0, 0));
    QRect drawn;
    scene.trails.drawUnder(layer, QTransform(), drawn);

    QCOMPARE(layer.pixel(50, 20), qRgb(255, 0, 0));
    QVERIFY(drawn.contains(QRect(12, 20, 78, 1)));
    // Blue all along, stronger where the robot was last.
    const QColor old = layer.pixelColor(12, 20);
    const QColor recent = layer.pixelColor(86, 20);
    QVERIFY(old.alpha() > 0 && recent.alpha() > old.alpha());
    QCOMPARE(recent.red(), 0);
    QVERIFY(recent.blue() > 0);
    QCOMPARE(layer.pixelColor(50, 30).alpha(), 0);
}

QTEST_MAIN(TestTrails)
#include "tst_trails.moc"
