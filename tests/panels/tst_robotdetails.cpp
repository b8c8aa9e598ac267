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

QTEST_MAIN(TestRobotDetails)
#include "tst_robotdetails.moc"
