/*
 * Tests zooming and fitting of the robot view. Most tests drive a bare view over forty robots,
 * with a clock the test moves by hand, and send wheel events or call the fit directly. The
 * shortcut test uses the real main window instead, to show that the view's keys and the window's
 * own work side by side.
 */
#include "app/mainwindow.h"
#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "view/viewnavigator.h"

#include <QAction>
#include <QGraphicsView>
#include <QtTest>

#include <cmath>

namespace {

// A view like the main window's, 640 x 480, over robots spread across a large arena.
struct ArenaView
{
    ArenaView()
    {
        // The clock reads the member now, so a test lets time pass by adding to it. It is set
        // before the first records go in, so that they and later fits go by the same time.
        link.scene.setClock([this] { return now; });
        view.setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        view.resize(640, 480);
        // Eight columns and five rows, 400 units apart: robot 39 ends up at (2900, 1700).
        for (int i = 0; i < 40; ++i)
            show(i, QPointF(100 + (i % 8) * 400, 100 + (i / 8) * 400));
        view.show();
    }

    Robot *show(int number, QPointF at)
    {
        Robot *robot = link.scene.robotAt(uint32_t(number));
        RecordValues values{};
        values[0] = float(number);
        values[1] = 200;
        values[4] = float(at.x());
        values[5] = float(at.y());
        link.applyRecord(robot, values);
        return robot;
    }

    // The length of the transformed x axis, which a rotation of the view would not change.
    double scale() const { return std::hypot(view.transform().m11(), view.transform().m12()); }

    // Qt counts wheel turns in eighths of a degree, so 120 is one usual notch of 15 degrees.
    void wheel(QPoint at, int eighths)
    {
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, eighths),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }

    qint64 now = 1'800'000'000'000;
    // The order of these members matters: the view and the navigator are built on the scene in
    // link, and are destroyed before it.
    ReceiveDataFromServer link;
    QGraphicsView view{&link.scene};
    ViewNavigator navigator{&view, &link.scene};
};

} // namespace

class TestViewNavigator : public QObject
{
    Q_OBJECT

private slots:
    void wheelZoomsAboutTheCursor();
    void zoomStaysWithinLimits();
    void shortcutsOnTheViewSetTheirTransforms();
    void fitLeavesOutRobotsThatWentQuietOutOfView();
};

void TestViewNavigator::wheelZoomsAboutTheCursor()
{
    ArenaView arena;
    arena.view.centerOn(1500, 1000);
    const QPoint cursor(200, 150);
    const QPointF underCursor = arena.view.mapToScene(cursor);

    arena.wheel(cursor, 120);
    QVERIFY(std::abs(arena.scale() - 1.25) < 1e-9);
    // Scrolling goes in whole pixels. At scale 1.25 a pixel is 0.8 units, so one pixel off in both
    // directions gives 1.6; at 0.8 it gives 2.5, hence the wider limit below.
    QVERIFY((arena.view.mapToScene(cursor) - underCursor).manhattanLength() < 2);

    // Two notches back from 1.25 divide by 1.25 twice, which leaves 0.8.
    arena.wheel(cursor, -240);
    QVERIFY(std::abs(arena.scale() - 1 / 1.25) < 1e-9);
    QVERIFY((arena.view.mapToScene(cursor) - underCursor).manhattanLength() < 3);
}

void TestViewNavigator::zoomStaysWithinLimits()
{
    ArenaView arena;
    for (int i = 0; i < 40; ++i)
        arena.wheel(QPoint(320, 240), 120);
    QCOMPARE(arena.scale(), ViewNavigator::maxScale);
    // Twice as many notches as before, because the way down starts from the upper limit.
    for (int i = 0; i < 80; ++i)
        arena.wheel(QPoint(320, 240), -120);
    QVERIFY(std::abs(arena.scale() - ViewNavigator::minScale) < 1e-12);
}

void TestViewNavigator::shortcutsOnTheViewSetTheirTransforms()
{
    MainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *view = window.findChild<QGraphicsView *>("graphicsView");
    auto *scene = dynamic_cast<Viewer *>(view->scene());
    for (int i = 0; i < 3; ++i) {
        Robot *robot = scene->robotAt(uint32_t(i));
        robot->setPos(i * 1500, i * 900);
        robot->hasData = true;
        // A time stamp a day ahead keeps these robots from going stale by the real clock while the
        // test runs.
        robot->lastUpdate = QDateTime::currentDateTimeUtc().addDays(1);
    }
    scene->robotAt(3)->setPos(9000, 9000); // never shown: not part of the fit

    QTest::keyClick(view, Qt::Key_9, Qt::ControlModifier);
    const double fitted = view->transform().m11();
    QVERIFY(fitted < 0.25);
    for (int i = 0; i < 3; ++i)
        QVERIFY(view->viewport()->rect().contains(view->mapFromScene(scene->robots[i]->pos())));
    QVERIFY(!view->viewport()->rect().contains(view->mapFromScene(scene->robots[3]->pos())));

    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(std::abs(view->transform().m11() - fitted * 1.25) < 1e-9);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(std::abs(view->transform().m11() - fitted) < 1e-9);

    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    QVERIFY(view->transform().isIdentity());

    // The window's own shortcuts still work beside the view's.
    QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(window.findChild<QAction *>("actionFreeze")->isChecked());
    // Counts the window's direct children alone, so a view shortcut added to the window itself
    // would raise the number.
    QCOMPARE(window.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
}

void TestViewNavigator::fitLeavesOutRobotsThatWentQuietOutOfView()
{
    ArenaView arena;
    arena.view.centerOn(100, 100);
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    // A second and a half on, only robots 0 and 1 still send; the others, out of view, were
    // never painted since and so never parked themselves.
    arena.now += 1500;
    arena.show(0, QPointF(100, 100));
    arena.show(1, QPointF(500, 100));
    // Robot 39 must still be marked as having data here, or the test would not show that the fit
    // goes by the age of the last record.
    QVERIFY(arena.link.scene.robots[39]->hasData);
    arena.navigator.fitShownRobots();
    const QRect viewport = arena.view.viewport()->rect();
    for (int number : {0, 1})
        QVERIFY(viewport.contains(arena.view.mapFromScene(arena.link.scene.robots[number]->pos())));
    QVERIFY(!viewport.contains(arena.view.mapFromScene(arena.link.scene.robots[39]->pos())));
    // Robots 0 and 1 are 400 units apart in a view 640 wide, which leaves room to enlarge. Fitting
    // all forty, 2800 units across, would need a scale below 0.23.
    QVERIFY2(arena.scale() > 1, qPrintable(QString::number(arena.scale())));
}

QTEST_MAIN(TestViewNavigator)
#include "tst_viewnavigator.moc"
