#include "panels/livestatistics.h"
#include "app/mainwindow.h"
#include "view/robottooltip.h"
#include "view/viewnavigator.h"
#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "support/peerfixture.h"
#include "support/records.h"

#include <QAction>
#include <QGraphicsView>
#include <QToolTip>
#include <QtTest>

#include <cmath>

namespace {

// A view like the main window's, 640 x 480, over robots spread across a large arena.
struct ArenaView
{
    ArenaView()
    {
        view.setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        view.resize(640, 480);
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

    double scale() const { return std::hypot(view.transform().m11(), view.transform().m12()); }

    void wheel(QPoint at, int eighths)
    {
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }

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
    void tooltipDescribesTheRobotUnderTheCursor();
    void describeListsEveryCarriedValue();
    void statisticsCountRobotsAndRecordsFromALiveLink();
};

void TestViewNavigator::wheelZoomsAboutTheCursor()
{
    ArenaView arena;
    arena.view.centerOn(1500, 1000);
    const QPoint cursor(200, 150);
    const QPointF underCursor = arena.view.mapToScene(cursor);

    arena.wheel(cursor, 120);
    QVERIFY(std::abs(arena.scale() - 1.25) < 1e-9);
    QVERIFY((arena.view.mapToScene(cursor) - underCursor).manhattanLength() < 2);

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
    QCOMPARE(window.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
}

void TestViewNavigator::tooltipDescribesTheRobotUnderTheCursor()
{
    ArenaView arena;
    arena.view.resetTransform();
    Robot *robot = arena.show(7, QPointF(120, 140));
    arena.view.centerOn(robot);
    const QPoint onRobot = arena.view.mapFromScene(robot->pos());

    RobotTooltip tooltip(&arena.view);
    QCOMPARE(tooltip.robotAt(onRobot), robot);
    QHelpEvent help(QEvent::ToolTip, onRobot, arena.view.viewport()->mapToGlobal(onRobot));
    QApplication::sendEvent(arena.view.viewport(), &help);
    QTRY_VERIFY(QToolTip::text().startsWith(QStringLiteral("Robot 7\n")));
    QVERIFY(QToolTip::text().contains(QStringLiteral("Position: 120.00, 140.00")));

    QVERIFY(!tooltip.robotAt(onRobot + QPoint(0, 120)));
}

void TestViewNavigator::describeListsEveryCarriedValue()
{
    ReceiveDataFromServer link;
    Robot *robot = link.scene.robotAt(3);
    RecordValues values{};
    const float numbers[] = {3, 255, 128, 0, 12.5f, -4, 1.5708f, 7, 8, 9, 10, 11, 12, 13, 14,
                             15, 16, 17, 18, 19, 20, 21, 22, 1, 0};
    std::copy(std::begin(numbers), std::end(numbers), values.begin());
    link.applyRecord(robot, values);

    const QString text = RobotTooltip::describe(*robot, robot->lastUpdate.addMSecs(1500));
    static const char *const expected[] = {
        "Robot 3\n", "Colour: 255, 128, 0\n", "Position: 12.50, -4.00\n", "Heading: 1.571 rad (90.0°)\n",
        "Scalars 7-10: 7, 8, 9, 10\n", "Block 11-14: 11, 12, 13, 14\n", "Block 15-22: 15, 16, 17, 18, 19, 20, 21, 22\n",
        "Switches 23, 24: on, off\n", "Last record: 1.50 s ago",
    };
    for (const char *line : expected)
        QVERIFY2(text.contains(QString::fromUtf8(line)), qPrintable(text));
}

void TestViewNavigator::statisticsCountRobotsAndRecordsFromALiveLink()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QGraphicsView view(&link.scene);
    LiveStatistics statistics(&link, &view);
    QVERIFY(fixture.connect(link));

    QByteArray block;
    for (int tick = 0; tick < 10; ++tick) {
        for (int robot = 0; robot < 5; ++robot)
            block += records::robot(robot, 10, 20, 30, robot * 50, tick);
    }
    fixture.send(block);
    QTRY_COMPARE(link.appliedRecordCount(), 50u);
    statistics.refresh();

    QCOMPARE(statistics.shownRobots(), 5);
    QVERIFY(statistics.recordsPerSecond() > 0);
    QVERIFY2(statistics.text().startsWith(QStringLiteral("5 robots · ")), qPrintable(statistics.text()));
    statistics.refresh();
    QCOMPARE(statistics.recordsPerSecond(), 0.0);
}

QTEST_MAIN(TestViewNavigator)
#include "tst_viewnavigator.moc"
