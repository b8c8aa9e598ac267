#include "scene/robot.h"
#include "scene/trails.h"
#include "scene/viewer.h"
#include "support/fromorigin.h"
#include "view/robotview.h"

#include <QGraphicsView>
#include <QImage>
#include <QtTest>

#include <cstdlib>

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

// A view showing the scene's (0, 0, 300, 200) one to one on a white background.
void showOneToOne(QGraphicsView &view, Viewer &scene)
{
    configureRobotView(&view, &scene);
    showFromOrigin(view, QSizeF(300, 200));
    view.setBackgroundBrush(Qt::white);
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
    void everySegmentPlottedOnceAcrossThePicture();
    void drawnAtTheScreensPixels();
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
    showOneToOne(view, scene);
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

void TestTrails::everySegmentPlottedOnceAcrossThePicture()
{
    // Enough trails to be plotted on both cores, each a vertical line across the middle row,
    // where the picture is split between them. Each segment is one colour all along; the one
    // across the middle has faded, so that a row plotted twice would show.
    Viewer scene;
    constexpr int robots = 300;
    constexpr int top = 96;
    constexpr int step = 8;
    constexpr int segments = 4;
    for (int n = 0; n < robots; ++n)
        shown(scene, uint32_t(n), {n + 0.5, top}, QColor(0, 0, 255));
    scene.trails.setAll(true);
    for (int y = top; y <= top + segments * step; y += step) {
        for (Robot *robot : qAsConst(scene.robots))
            robot->setPos(robot->pos().x(), y);
        scene.trails.sample(scene.robots, scene.nowMs());
    }
    // The figures out of the way: only the trails are drawn.
    for (Robot *robot : qAsConst(scene.robots))
        robot->hasData = false;
    QGraphicsView view;
    showOneToOne(view, scene);
    const QImage shot = view.viewport()->grab().toImage();

    const QColor white(Qt::white);
    for (int x = 0; x < robots; ++x) {
        QCOMPARE(shot.pixelColor(x, top), white);
        QColor before = white;
        for (int segment = 0; segment < segments; ++segment) {
            const int first = top + segment * step + 1;
            const QColor colour = shot.pixelColor(x, first);
            QVERIFY(colour != before);
            for (int y = first; y < first + step; ++y)
                QCOMPARE(shot.pixelColor(x, y), colour);
            before = colour;
        }
        QCOMPARE(shot.pixelColor(x, top + segments * step + 1), white);
    }
}

void TestTrails::drawnAtTheScreensPixels()
{
    // A trail is as wide as a pixel of the view, drawn at the screen's own pixels however the
    // screen is scaled: run again on a screen scaled to 200 %, where it is two rows of the
    // screen's pixels that climb a row at a time, not the view's pixels made twice as large.
    Viewer scene;
    Robot *mover = shown(scene, 0, {10, 90}, QColor(0, 0, 255));
    scene.trails.setFor(0, true);
    for (int x = 10; x <= 250; x += 8) {
        mover->setPos(x, 90 + (x - 10) / 12.0);
        scene.trails.sample(scene.robots, scene.nowMs());
    }
    // The figure out of the way: only the trail is drawn.
    mover->hasData = false;
    QGraphicsView view;
    showOneToOne(view, scene);
    const QImage shot = view.viewport()->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    QCOMPARE(shot.size(), QSize(300, 200) * ratio);
    bool climbsByOneRow = false;
    for (int x = int(20 * ratio); x < int(240 * ratio); ++x) {
        int rows = 0;
        int top = -1;
        for (int y = 0; y < shot.height(); ++y) {
            if (shot.pixelColor(x, y) == QColor(Qt::white))
                continue;
            ++rows;
            top = top < 0 ? y : top;
        }
        QCOMPARE(rows, int(ratio));
        const double expected = (90 + (x / ratio - 10) / 12.0) * ratio;
        QVERIFY2(std::abs(top - expected) <= 2 * ratio, qPrintable(QString::number(top)));
        climbsByOneRow = climbsByOneRow || top % 2 == 1;
    }
    QVERIFY(climbsByOneRow);
}

QTEST_MAIN(TestTrails)
#include "tst_trails.moc"
