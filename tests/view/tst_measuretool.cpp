/*
 * Measures by key and mouse on a shown view and compares the line with lengths worked out
 * beforehand. M starts measuring, the drag sets the line in scene coordinates, and Escape ends it
 * and empties the line. The tool shares the mouse and the Escape key with panning and selection,
 * so the tests also check that those hold still during measuring and work again afterwards.
 */
#include "support/robotarena.h"
#include "view/measuretool.h"

#include <QAction>
#include <QScrollBar>
#include <QtTest>

using robotarena::Arena;

// M, a drag, a length in scene units; Esc ends it.
class TestMeasureTool : public QObject
{
    Q_OBJECT

private slots:
    void measuresInSceneUnitsAtAnyZoom_data();
    void measuresInSceneUnitsAtAnyZoom();
    void escapeEndsMeasuringBeforeItClearsTheSelection();
};

void TestMeasureTool::measuresInSceneUnitsAtAnyZoom_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<double>("length");
    QTest::addColumn<QString>("text");

    static const struct
    {
        const char *name;
        double scale;
        QPoint drag;
        // The drag's length in pixels divided by the scale: (120, 160) is 200 pixels long, which
        // at 4× makes 50 units, and 150 pixels at a half make 300.
        double length;
        const char *text;
    } rows[] = {
        {"1:1, across", 1, {200, 0}, 200, "200.0 units"},
        {"zoomed in 4×, slanted", 4, {120, 160}, 50, "50.00 units"},
        {"zoomed out to a half, down", 0.5, {0, 150}, 300, "300.0 units"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.scale << row.drag << row.length
                                << QString::fromUtf8(row.text);
}

void TestMeasureTool::measuresInSceneUnitsAtAnyZoom()
{
    QFETCH(double, scale);
    QFETCH(QPoint, drag);
    QFETCH(double, length);
    QFETCH(QString, text);

    // The expected texts have a decimal point, which the machine's own locale might turn into a
    // comma.
    QLocale::setDefault(QLocale::c());
    Arena arena;
    MeasureTool tool(&arena.view, &arena.link.scene);
    arena.view.setTransform(QTransform::fromScale(scale, scale));
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_M);
    QVERIFY(tool.isMeasuring());

    const int scrolled = arena.view.horizontalScrollBar()->value();
    // Starting half the drag before the centre puts the two ends evenly about it, which keeps both
    // inside the viewport.
    const QPoint from = arena.view.viewport()->rect().center() - drag / 2;
    arena.drag(from, from + drag);
    QCOMPARE(tool.line().length(), length);
    QCOMPARE(tool.line().p1(), arena.view.mapToScene(from));
    QCOMPARE(MeasureTool::lengthText(tool.line().length()), text);
    // The drag measured: it neither panned nor picked a robot.
    QCOMPARE(arena.view.horizontalScrollBar()->value(), scrolled);
    QCOMPARE(arena.selection.selected(), -1);
}

void TestMeasureTool::escapeEndsMeasuringBeforeItClearsTheSelection()
{
    Arena arena;
    MeasureTool tool(&arena.view, &arena.link.scene);
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    // Selected beforehand, so that the first Escape has a selection to leave alone and the second
    // one to clear.
    arena.selection.select(3);
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_M);
    arena.drag(arena.onScreen(0), arena.onScreen(1));
    QCOMPARE(tool.line().length(), 150.0);

    QTest::keyClick(&arena.view, Qt::Key_Escape);
    QVERIFY(!tool.isMeasuring());
    QVERIFY(tool.line().isNull());
    QCOMPARE(arena.selection.selected(), 3);
    QTest::keyClick(&arena.view, Qt::Key_Escape);
    QCOMPARE(arena.selection.selected(), -1);

    // Not measuring, a drag pans again.
    arena.view.scale(3, 3);
    // The enlargement is there to give the scroll bar room to move; with no range its value would
    // stay the same even if the drag panned.
    const int scrolled = arena.view.horizontalScrollBar()->value();
    arena.drag(arena.onScreen(5), arena.onScreen(5) + QPoint(-100, 0));
    QVERIFY(tool.line().isNull());
    QVERIFY(arena.view.horizontalScrollBar()->value() != scrolled);
}

QTEST_MAIN(TestMeasureTool)
#include "tst_measuretool.moc"
