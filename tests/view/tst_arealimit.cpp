/*
 * Drags a rectangle over part of a swarm through the view's own mouse handling and checks that the
 * colouring's range and the swarm summary both narrow to the robots inside it. Escape must then
 * bring both back to the whole swarm. The range is read only after a repaint, while the summary is
 * asked of the scene directly.
 */
#include "scene/swarmsummary.h"
#include "support/robotarena.h"
#include "view/arealimit.h"

#include <QScrollBar>
#include <QtTest>

using robotarena::Arena;

namespace {

// The move is built by hand because QTest::mouseMove takes neither held buttons nor modifiers.
// sendEvent delivers it before returning, so the view has handled the move by the time the button
// is released.
void shiftDrag(QWidget *viewport, QPoint from, QPoint to)
{
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ShiftModifier, to);
}

} // namespace

// Shift+drag marks the robots the colour range and the statistics cover; Esc unmarks them.
class TestAreaLimit : public QObject
{
    Q_OBJECT

private slots:
    void shiftDragLimitsColourRangeAndStatistics();
};

void TestAreaLimit::shiftDragLimitsColourRangeAndStatistics()
{
    // Twelve robots in rows of four, 150 apart; robot n's speed is 40 + n.
    Arena arena;
    AreaLimit limit(&arena.view, &arena.link.scene);
    BodyColouring &colouring = arena.link.scene.colouring;
    colouring.colourBy(protocol::Speed);
    QVERIFY(QTest::qWaitForWindowActive(&arena.view));
    arena.view.viewport()->repaint();
    QCOMPARE(colouring.range().low, 40.0);
    QCOMPARE(colouring.range().high, 51.0);

    // Around robots 5 and 6, drawn from the lower right corner.
    const int scrolled = arena.view.horizontalScrollBar()->value();
    // Rows of four put robots 5 and 6 side by side in the second row. Neighbours stand 150 apart,
    // so a margin of 40 takes in no other robot: speeds 45 and 46, count 2.
    shiftDrag(arena.view.viewport(), arena.onScreen(6) + QPoint(40, 40),
              arena.onScreen(5) - QPoint(40, 40));
    QVERIFY(colouring.limit());
    QCOMPARE(*colouring.limit(), QRectF(arena.link.scene.robots[5]->pos() - QPointF(40, 40),
                                        arena.link.scene.robots[6]->pos() + QPointF(40, 40)));
    QCOMPARE(arena.view.horizontalScrollBar()->value(), scrolled);
    arena.view.viewport()->repaint();
    QCOMPARE(colouring.range().low, 45.0);
    QCOMPARE(colouring.range().high, 46.0);
    QCOMPARE(SwarmSummary::of(arena.link.scene, protocol::Speed).count, 2);

    arena.view.setFocus();
    QTest::keyClick(&arena.view, Qt::Key_Escape);
    QVERIFY(!colouring.limit());
    arena.view.viewport()->repaint();
    QCOMPARE(colouring.range().high, 51.0);
    QCOMPARE(SwarmSummary::of(arena.link.scene, protocol::Speed).count, 12);
}

QTEST_MAIN(TestAreaLimit)
#include "tst_arealimit.moc"
