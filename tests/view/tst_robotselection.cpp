#include "view/picturesaver.h"
#include "panels/robotdetails.h"
#include "view/robotselection.h"
#include "view/robotview.h"
#include "view/shownarea.h"
#include "panels/sparkline.h"
#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "support/modaldriver.h"
#include "support/records.h"

#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 start = 1'800'000'000'000;

// A robot view as the main window sets it up, on a clock of the test's own.
struct Arena
{
    Arena()
    {
        link.scene.setClock([this] { return now; });
        configureRobotView(&view, &link.scene);
        view.resize(640, 480);
        for (int i = 0; i < 12; ++i)
            apply(i, QPointF(100 + (i % 4) * 150, 100 + (i / 4) * 150));
        view.show();
    }

    void apply(int number, QPointF at, int tick = 1)
    {
        QByteArray record = records::robot(number, 30 + number * 15, 200, 90, at.x(), at.y(), 0.5);
        record = records::withField(record, 7, QByteArray::number(tick));
        record = records::withField(record, 8, QByteArray::number(40 + number));
        record = records::withField(record, 10, QByteArray::number(87));
        link.receiveBytes(record);
    }

    // Where a point of the robot's own figure is on screen: its origin, or (0, 10) inside its body.
    QPoint onScreen(int number, QPointF local = QPointF()) const
    {
        return view.mapFromScene(link.scene.robots[number]->mapToScene(local));
    }

    void click(QPoint at) { QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at); }

    // Moves with the button held, as a hand drags.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 10; ++i) {
            const QPoint at = from + (to - from) * i / 10;
            QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &move);
        }
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }

    qint64 now = start;
    ReceiveDataFromServer link;
    QGraphicsView view;
    RobotSelection selection{&view, &link.scene};
};

} // namespace

// Picking one robot out of the crowd, keeping it in view, and looking at it closely.
class TestRobotSelection : public QObject
{
    Q_OBJECT

private slots:
    void clickSelectsAndEmptySpaceClears();
    void dragPansWithoutSelecting();
    void escapeClears();
    void ringMarksTheSelectedRobot();
    void findSelectsAndCentres();
    void findWithNoSuchRobotChangesNothing();
    void followKeepsTheRobotCentredUntilADrag();
    void inspectorShowsValuesAndSwatch();
    void savesThePictureAndTellsWhyNot();
    void scrollAreaShrinksWhenAFarRobotLeaves();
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
    QCOMPARE(QColor(shot.pixel(arena.onScreen(4, QPointF(0, 10)))), arena.link.scene.robots[4]->color);
    // A stale robot shows no ring.
    arena.now = start + 1500;
    arena.view.viewport()->repaint();
    QCOMPARE(ringPixels(), 0);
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
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

void TestRobotSelection::findWithNoSuchRobotChangesNothing()
{
    Arena arena;
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    arena.selection.select(2);
    const int scrolled = arena.view.verticalScrollBar()->value();
    QString told;
    whenModalShows<QInputDialog>([&told](QInputDialog *dialog) {
        whenModalShows<QMessageBox>([&told](QMessageBox *box) {
            told = box->text();
            box->accept();
        });
        dialog->setIntValue(500);
        dialog->accept();
    });
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(told.contains(QStringLiteral("Robot 500 is not shown")));
    QCOMPARE(arena.selection.selected(), 2);
    QCOMPARE(arena.view.verticalScrollBar()->value(), scrolled);
    QVERIFY(!arena.selection.find(500));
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

void TestRobotSelection::inspectorShowsValuesAndSwatch()
{
    Arena arena;
    RobotDetails inspector(&arena.link.scene, &arena.selection);
    inspector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&inspector));
    QCOMPARE(inspector.valueText(QStringLiteral("Robot")), QStringLiteral("none selected"));
    arena.selection.select(3);
    QCOMPARE(inspector.valueText(QStringLiteral("Robot")), QStringLiteral("3"));
    QCOMPARE(inspector.valueText(QStringLiteral("Position")), QStringLiteral("550.00, 100.00"));
    QCOMPARE(inspector.valueText(QStringLiteral("Heading")), QStringLiteral("0.500 rad (28.6°)"));
    QCOMPARE(inspector.valueText(QStringLiteral("Speed (units/s)")), QStringLiteral("43"));
    QCOMPARE(inspector.valueText(QStringLiteral("Battery (%)")), QStringLiteral("87"));
    QCOMPARE(inspector.swatchColour(), QColor(75, 200, 90));
    // The swatch as a person sees it: at least 24 x 24 pixels of the body colour.
    const QImage shot = inspector.grab().toImage();
    int swatchPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            swatchPixels += QColor(shot.pixel(x, y)) == QColor(75, 200, 90);
    }
    QVERIFY2(swatchPixels >= 24 * 24, qPrintable(QString::number(swatchPixels)));

    // The plots fill as records come, and hold at most 30 seconds.
    for (int tick = 2; tick < 5; ++tick) {
        arena.apply(3, QPointF(550, 100), tick);
        inspector.refresh();
    }
    QCOMPARE(inspector.plots().first()->series().first().values.last(), 43.0f);
    for (int i = 0; i < RobotDetails::historySamples + 50; ++i)
        inspector.refresh();
    QCOMPARE(inspector.samples(), RobotDetails::historySamples);
}

void TestRobotSelection::savesThePictureAndTellsWhyNot()
{
    Arena arena;
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    PictureSaver saver(&arena.view);
    QTemporaryDir dir;
    for (const char *name : {"shot.png", "shot.jpg"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QCOMPARE(saver.save(path), QString());
        const QImage saved(path);
        QVERIFY2(!saved.isNull(), name);
        const QColor body = saved.pixelColor(arena.onScreen(7, QPointF(0, 10)));
        const QColor expected = arena.link.scene.robots[7]->color;
        // JPEG is lossy: near the colour, not exactly it.
        QVERIFY2(qAbs(body.red() - expected.red()) + qAbs(body.green() - expected.green())
                         + qAbs(body.blue() - expected.blue()) <= (QByteArray(name).endsWith("png") ? 0 : 24),
                 qPrintable(body.name()));
    }
    QVERIFY(!saver.save(dir.filePath(QStringLiteral("no/such/folder/shot.png"))).isEmpty());
    QVERIFY(PictureSaver::defaultPath(QDateTime(QDate(2026, 12, 16), QTime(20, 5, 9)))
                .endsWith(QStringLiteral("velmora-2026-12-16-200509.png")));
}

void TestRobotSelection::scrollAreaShrinksWhenAFarRobotLeaves()
{
    Arena arena;
    ShownArea area(&arena.view, &arena.link.scene);
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    arena.link.receiveBytes(records::robot(20, 1, 2, 3, 1e30, 1e30));
    QCOMPARE(arena.link.scene.robots[20]->x, 1e30f);
    area.update();
    QVERIFY(arena.view.sceneRect().width() > 1e29);
    // A second later it is no longer shown, painted or not: the area is the others' again.
    arena.now = start + 1001;
    for (int i = 0; i < 12; ++i)
        arena.apply(i, QPointF(100 + (i % 4) * 150, 100 + (i / 4) * 150));
    area.update();
    QVERIFY2(arena.view.sceneRect().width() < 2000, qPrintable(QString::number(arena.view.sceneRect().width())));
    QVERIFY(arena.view.sceneRect().contains(QRectF(100, 100, 450, 300)));

    // Robots wandering about only ever widen it: it does not jump with every move.
    const QRectF settled = arena.view.sceneRect();
    arena.apply(0, QPointF(20, 30));
    area.update();
    QVERIFY(arena.view.sceneRect().contains(settled));
    arena.apply(0, QPointF(100, 100));
    area.update();
    QVERIFY(arena.view.sceneRect().contains(settled));
}

QTEST_MAIN(TestRobotSelection)
#include "tst_robotselection.moc"
