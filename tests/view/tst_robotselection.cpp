#include "support/modaldriver.h"
#include "support/robotarena.h"

#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using robotarena::Arena;
using robotarena::start;

namespace {

// Ctrl+F on the view and the number typed into the dialog; returns what the message box then
// said, if one showed.
QString findByKeys(Arena &arena, int number)
{
    QString told;
    bool answered = false;
    whenModalShows<QInputDialog>([&](QInputDialog *dialog) {
        whenModalShows<QMessageBox>([&](QMessageBox *box) {
            told = box->text();
            box->accept();
        });
        dialog->setIntValue(number);
        dialog->accept();
        answered = true;
    });
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_F, Qt::ControlModifier);
    // The message box, if any, shows inside the key's handling: it is closed when this returns.
    return answered ? told : QStringLiteral("no dialog");
}

} // namespace

// Picking one robot out of the crowd and keeping it in view.
class TestRobotSelection : public QObject
{
    Q_OBJECT

private slots:
    void clickSelectsAndEmptySpaceClears();
    void dragPansWithoutSelecting();
    void escapeClears();
    void ringMarksTheSelectedRobot();
    void ringIsAsThickOnAScaledScreen();
    void findSelectsAndCentres();
    void findWithNoSuchRobotChangesNothing();
    void findSaysARobotThatWentQuietOutOfViewIsNotShown();
    void followKeepsTheRobotCentredUntilADrag();
};

void TestRobotSelection::clickSelectsAndEmptySpaceClears()
{
    Arena arena;
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    QSignalSpy changes(&arena.selection, &RobotSelection::selectionChanged);
    arena.click(arena.onScreen(5));
    QCOMPARE(arena.selection.selected(), 5);
    // An ear is part of the robot too.
    arena.click(arena.onScreen(6, QPointF(-12, -4)));
    QCOMPARE(arena.selection.selected(), 6);
    arena.click(arena.onScreen(6) + QPoint(0, 70));
    QCOMPARE(arena.selection.selected(), -1);
    QCOMPARE(changes.count(), 3);
}

void TestRobotSelection::dragPansWithoutSelecting()
{
    Arena arena;
    arena.view.scale(2, 2);
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    arena.view.centerOn(arena.link.scene.robots[5]);
    const int scrolled = arena.view.horizontalScrollBar()->value();
    arena.drag(arena.onScreen(5), arena.onScreen(5) + QPoint(-120, 0));
    QCOMPARE(arena.selection.selected(), -1);
    QVERIFY2(arena.view.horizontalScrollBar()->value() != scrolled, "the drag did not pan");
}

void TestRobotSelection::escapeClears()
{
    Arena arena;
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    arena.selection.select(3);
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_Escape);
    QCOMPARE(arena.selection.selected(), -1);
}

void TestRobotSelection::ringMarksTheSelectedRobot()
{
    Arena arena;
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    const auto ringPixels = [&arena] {
        const QImage shot = arena.view.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                count += QColor(shot.pixel(x, y)) == RobotSelection::ringColour;
        }
        return count;
    };
    QCOMPARE(ringPixels(), 0);
    arena.selection.select(4);
    QVERIFY2(ringPixels() > 100, qPrintable(QString::number(ringPixels())));
    // The ring does not cover the figure: the body keeps its colour all around its centre.
    const QImage shot = arena.view.viewport()->grab().toImage();
    QCOMPARE(QColor(shot.pixel(arena.onScreen(4, QPointF(0, 10)))),
             arena.link.scene.robots[4]->color);
    // A stale robot shows no ring.
    arena.now = start + 1500;
    arena.view.viewport()->repaint();
    QCOMPARE(ringPixels(), 0);
}

void TestRobotSelection::ringIsAsThickOnAScaledScreen()
{
    // Run again on a screen scaled to 200 %: the ring is drawn at the screen's pixels and is as
    // thick as at 100 %, as trails and figures are, so across it lie twice as many of them.
    Arena arena;
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    arena.selection.select(4);
    const QImage shot = arena.view.viewport()->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    // Down the column through the robot's centre, from above the ring to the centre.
    const QPointF centre = arena.onScreen(4, QPointF(0, 0)) * ratio;
    const int x = int(centre.x());
    int across = 0;
    for (int y = int(centre.y() - 60 * ratio); y < int(centre.y()); ++y) {
        const QColor pixel(shot.pixel(x, y));
        across += pixel.red() < 100 && pixel.blue() > 150;
    }
    QCOMPARE(across, int(2 * ratio));
}

void TestRobotSelection::findSelectsAndCentres()
{
    Arena arena;
    arena.view.scale(3, 3);
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    whenModalShows<QInputDialog>([](QInputDialog *dialog) {
        dialog->setIntValue(0);
        dialog->accept();
    });
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(arena.selection.selected(), 0);
    // Robot 0 stands at the corner of the swarm: the scrollable area widens to centre it.
    const QPoint offCentre = arena.onScreen(0) - arena.view.viewport()->rect().center();
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

void TestRobotSelection::findWithNoSuchRobotChangesNothing()
{
    Arena arena;
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    arena.selection.select(2);
    const int scrolled = arena.view.verticalScrollBar()->value();
    QCOMPARE(findByKeys(arena, 500),
             QStringLiteral("Robot 500 is not shown: no record of it has arrived in "
                            "the last second."));
    QCOMPARE(arena.selection.selected(), 2);
    QCOMPARE(arena.view.verticalScrollBar()->value(), scrolled);
    QVERIFY(!arena.selection.find(500));
}

void TestRobotSelection::findSaysARobotThatWentQuietOutOfViewIsNotShown()
{
    Arena arena;
    arena.view.scale(3, 3);
    arena.view.centerOn(arena.link.scene.robots[0]);
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    // Robot 11 stands far out of view, so no paint parks it once its records stop.
    arena.now = start + 1500;
    arena.apply(0, QPointF(100, 100));
    arena.view.viewport()->repaint();
    QVERIFY(arena.link.scene.robots[11]->hasData);
    QCOMPARE(findByKeys(arena, 11),
             QStringLiteral("Robot 11 is not shown: no record of it has arrived in "
                            "the last second."));
    QCOMPARE(arena.selection.selected(), -1);
    QVERIFY(arena.selection.find(0));
}

void TestRobotSelection::followKeepsTheRobotCentredUntilADrag()
{
    Arena arena;
    arena.view.scale(3, 3);
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    arena.selection.select(5);
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_F);
    QVERIFY(arena.selection.isFollowing());
    QCOMPARE(arena.selection.followStatus()->text(), QStringLiteral("following robot 5"));
    const QPoint centre = arena.view.viewport()->rect().center();
    for (int move = 1; move <= 4; ++move) {
        arena.apply(5, QPointF(250 + move * 20, 250 - move * 15));
        QTRY_VERIFY_WITH_TIMEOUT((arena.onScreen(5) - centre).manhattanLength() <= 2, 20000);
    }
    arena.drag(centre + QPoint(50, 50), centre + QPoint(-50, 0));
    QVERIFY(!arena.selection.isFollowing());
    QVERIFY(arena.selection.followStatus()->isHidden());
    QCOMPARE(arena.selection.selected(), 5);
    // Selecting another robot ends following too.
    arena.selection.setFollowing(true);
    arena.selection.select(1);
    QVERIFY(!arena.selection.isFollowing());
}

QTEST_MAIN(TestRobotSelection)
#include "tst_robotselection.moc"
