/*
 * Checks the tooltip in two ways. One test sends a real help event to the viewport of a view with
 * robots and reads back the text Qt shows; the other fills a robot's record by hand and checks the
 * text built from it, with no view involved.
 */
#include "link/receivedatafromserver.h"
#include "support/robotarena.h"
#include "view/robottooltip.h"

#include <QToolTip>
#include <QtTest>

#include <algorithm>

using robotarena::Arena;

// Resting the mouse on a robot shows its latest record.
class TestRobotTooltip : public QObject
{
    Q_OBJECT

private slots:
    void tooltipDescribesTheRobotUnderTheCursor();
    void describeListsEveryCarriedValue();
};

void TestRobotTooltip::tooltipDescribesTheRobotUnderTheCursor()
{
    Arena arena;
    arena.apply(7, QPointF(120, 140));
    Robot *robot = arena.link.scene.robots[7];
    arena.view.centerOn(robot);
    const QPoint onRobot = arena.view.mapFromScene(robot->pos());

    RobotTooltip tooltip(&arena.view);
    QCOMPARE(tooltip.robotAt(onRobot), robot);
    // The event carries the same spot twice, in viewport and in screen coordinates. QToolTip's
    // text is then polled, not read once, so a tip that appears a little later still passes.
    QHelpEvent help(QEvent::ToolTip, onRobot, arena.view.viewport()->mapToGlobal(onRobot));
    QApplication::sendEvent(arena.view.viewport(), &help);
    QTRY_VERIFY(QToolTip::text().startsWith(QStringLiteral("Robot 7\n")));
    QVERIFY(QToolTip::text().contains(QStringLiteral("Position: 120.00, 140.00")));

    QVERIFY(!tooltip.robotAt(onRobot + QPoint(-90, 0)));
}

void TestRobotTooltip::describeListsEveryCarriedValue()
{
    ReceiveDataFromServer link;
    Robot *robot = link.scene.robotAt(3);
    RecordValues values{};
    // From index 7 to 22 each number equals its own index, so a value printed under the wrong
    // label shows up at once.
    const float numbers[] = {3,  255, 128, 0,  12.5f, -4, 1.5708f, 7,  8,  9,  10, 11, 12,
                             13, 14,  15,  16, 17,    18, 19,      20, 21, 22, 1,  0};
    std::copy(std::begin(numbers), std::end(numbers), values.begin());
    link.applyRecord(robot, values);

    // The age comes from the time passed in: 1500 ms after the last record must read 1.50 s.
    const QString text = RobotTooltip::describe(*robot, robot->lastUpdate.addMSecs(1500));
    static const char *const expected[] = {
        "Robot 3\n",
        "Colour: 255, 128, 0\n",
        "Position: 12.50, -4.00\n",
        "Heading: 1.571 rad (90.0°)\n",
        "Scalars 7-10: 7, 8, 9, 10\n",
        "Block 11-14: 11, 12, 13, 14\n",
        "Block 15-22: 15, 16, 17, 18, 19, 20, 21, 22\n",
        "Switches 23, 24: on, off\n",
        "Last record: 1.50 s ago",
    };
    for (const char *line : expected)
        QVERIFY2(text.contains(QString::fromUtf8(line)), qPrintable(text));
}

QTEST_MAIN(TestRobotTooltip)
#include "tst_robottooltip.moc"
