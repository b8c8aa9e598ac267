/*
 * Tests the guides drawn over the robot view by comparing pictures of the viewport taken before
 * and after a key press: the pixels that differ are the guide itself. The choice of grid spacing
 * is checked apart from that, as plain arithmetic. The picture tests wait for an active window
 * first, because the keys reach the view through its focus.
 */
#include "support/robotarena.h"
#include "view/viewguides.h"

#include <QAction>
#include <QtTest>

#include <cmath>
#include <set>

using robotarena::Arena;

namespace {

// The viewport's pixels that differ between two pictures of it.
QVector<QPoint> changed(const QImage &before, const QImage &after)
{
    // Both pictures must have the same size, since the bounds come from the first alone. The
    // points are in image pixels, which outnumber the view's own on a scaled screen.
    QVector<QPoint> points;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                points << QPoint(x, y);
        }
    }
    return points;
}

QImage shot(Arena &arena)
{
    return arena.view.viewport()->grab().toImage();
}

} // namespace

// The scale bar (B) and the grid (G), read in scene units at any zoom.
class TestViewGuides : public QObject
{
    Q_OBJECT

private slots:
    void gridSpacingIsRoundAndSomeTensOfPixels_data();
    void gridSpacingIsRoundAndSomeTensOfPixels();
    void scaleBarShowsInTheCornerUntilB();
    void gridLinesFallOnRoundSceneUnits_data();
    void gridLinesFallOnRoundSceneUnits();
};

void TestViewGuides::gridSpacingIsRoundAndSomeTensOfPixels_data()
{
    QTest::addColumn<double>("pixelsPerUnit");
    QTest::addColumn<double>("spacing");

    // Spacings are 1, 2 or 5 times a power of ten, the largest that spans at most 100 pixels. At 3
    // pixels per unit, 50 would take 150 pixels, so 20 is right with 60. At 1.001, 100 units just
    // pass the limit and 50 takes over.
    static const struct
    {
        const char *name;
        double pixelsPerUnit, spacing;
    } rows[] = {
        {"1:1", 1, 100},          {"zoomed in 3×", 3, 20},  {"zoomed in 7×", 7, 10},
        {"1:100", 0.01, 1e4},     {"far out", 0.0004, 2e5}, {"close in", 2500, 0.02},
        {"just over", 1.001, 50},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.pixelsPerUnit << row.spacing;
}

void TestViewGuides::gridSpacingIsRoundAndSomeTensOfPixels()
{
    QFETCH(double, pixelsPerUnit);
    QFETCH(double, spacing);
    QCOMPARE(ViewGuides::gridSpacing(pixelsPerUnit), spacing);
    // The widest gap between neighbouring steps is from 5 down to 2, a factor of 2.5, so a spacing
    // that just misses 100 pixels falls to no less than 40.
    QVERIFY(spacing * pixelsPerUnit >= 40 && spacing * pixelsPerUnit <= 100);
}

void TestViewGuides::scaleBarShowsInTheCornerUntilB()
{
    Arena arena;
    ViewGuides guides(&arena.view, &arena.link.scene);
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    const QImage shown = shot(arena);
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_B);
    QVERIFY(!guides.scaleBarAction()->isChecked());
    const QVector<QPoint> bar = changed(shown, shot(arena));
    QVERIFY(!bar.isEmpty());
    // All of it in the bottom left corner, over a fifth of the width at most, in the screen's
    // own pixels however the screen is scaled.
    const QSize view = arena.view.viewport()->size() * shown.devicePixelRatio();
    const int band = int(60 * shown.devicePixelRatio());
    const QRect corner(0, view.height() - band, view.width() / 4, band);
    for (const QPoint &point : bar)
        QVERIFY2(corner.contains(point),
                 qPrintable(QStringLiteral("%1, %2").arg(point.x()).arg(point.y())));
    // The second press must bring back exactly the first picture, so hiding the bar leaves no
    // trace.
    QTest::keyClick(&arena.view, Qt::Key_B);
    QCOMPARE(shot(arena), shown);
}

void TestViewGuides::gridLinesFallOnRoundSceneUnits_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("1:1, every 100") << 1.0;
    QTest::newRow("2.5:1, every 20") << 2.5;
}

void TestViewGuides::gridLinesFallOnRoundSceneUnits()
{
    QFETCH(double, scale);
    Arena arena;
    ViewGuides guides(&arena.view, &arena.link.scene);
    guides.scaleBarAction()->setChecked(false);
    arena.view.setTransform(QTransform::fromScale(scale, scale));
    arena.view.centerOn(arena.link.scene.robots[5]);
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    const QImage plain = shot(arena);
    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_G);
    const QImage lined = shot(arena);

    // Along a row of the view half way between two rows of robots, in the screen's pixels.
    const double ratio = plain.devicePixelRatio();
    const double spacing = ViewGuides::gridSpacing(scale);
    // Scene height 175 also lies between horizontal grid lines at both scales: 100 and 200, or 160
    // and 180. A line along this row would make every pixel in it differ.
    const int y = int(arena.view.mapFromScene(QPointF(0, 175)).y() * ratio);
    std::set<int> expected;
    for (double x = 0; x < 1000; x += spacing) {
        const int at = int(arena.view.mapFromScene(QPointF(x, 175)).x() * ratio);
        if (at >= 0 && at < plain.width())
            expected.insert(at);
    }
    std::set<int> found;
    for (int x = 0; x < plain.width(); ++x) {
        if (plain.pixel(x, y) != lined.pixel(x, y))
            found.insert(x);
    }
    // Without a few lines in view the comparisons below could pass on empty sets.
    QVERIFY(expected.size() >= 3);
    // Each line within a pixel of the view of where its round scene unit falls.
    const int near = int(std::ceil(ratio));
    // The two bounds differ exactly when some point lies from x - near to x + near. With points
    // 100 and 200, x = 101 and near = 1, they land on 100 and 200, so there is a match.
    const auto within = [near](const std::set<int> &points, int x) {
        return points.lower_bound(x - near) != points.upper_bound(x + near);
    };
    for (const int x : found)
        QVERIFY2(within(expected, x), qPrintable(QString::number(x)));
    // Checked both ways: the loop above rejects stray lines, this one missing lines.
    for (const int x : expected)
        QVERIFY2(within(found, x), qPrintable(QString::number(x)));
}

QTEST_MAIN(TestViewGuides)
#include "tst_viewguides.moc"
