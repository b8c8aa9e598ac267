#include "panels/robotdetails.h"
#include "panels/sparkline.h"
#include "support/robotarena.h"

#include <QtTest>

using robotarena::Arena;
using robotarena::start;

// The inspector: the selected robot's record, its swatch and its plots.
class TestRobotDetails : public QObject
{
    Q_OBJECT

private slots:
    void inspectorShowsValuesAndSwatch();
};

void TestRobotDetails::inspectorShowsValuesAndSwatch()
{
    Arena arena;
    RobotDetails inspector(&arena.link.scene, &arena.selection);
    inspector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&inspector));
    QCOMPARE(inspector.valueText(QStringLiteral("Robot")), QStringLiteral("none selected"));
    arena.selection.select(3);
    QCOMPARE(inspector.valueText(QStringLiteral("Robot")), QStringLiteral("3"));
    QCOMPARE(inspector.valueText(QStringLiteral("Position")), QStringLiteral("550.0, 100.0"));
    QCOMPARE(inspector.valueText(QStringLiteral("Heading")), QStringLiteral("0.50 rad · 29°"));
    QCOMPARE(inspector.valueText(QStringLiteral("Speed (units/s)")), QStringLiteral("43"));
    QCOMPARE(inspector.valueText(QStringLiteral("Battery (%)")), QStringLiteral("87"));
    QCOMPARE(inspector.swatchColour(), QColor(75, 200, 90));
    // The swatch as a person sees it: a patch of the body colour, a line of text tall.
    const QImage shot = inspector.grab().toImage();
    int swatchPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            swatchPixels += QColor(shot.pixel(x, y)) == QColor(75, 200, 90);
    }
    QVERIFY2(swatchPixels >= 16 * 12, qPrintable(QString::number(swatchPixels)));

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

QTEST_MAIN(TestRobotDetails)
#include "tst_robotdetails.moc"
