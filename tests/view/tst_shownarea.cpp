#include "support/robotarena.h"
#include "view/shownarea.h"

#include <QScrollBar>
#include <QtTest>

using robotarena::Arena;
using robotarena::start;

// The scrollable area follows the robots shown.
class TestShownArea : public QObject
{
    Q_OBJECT

private slots:
    void scrollAreaShrinksWhenAFarRobotLeaves();
};

void TestShownArea::scrollAreaShrinksWhenAFarRobotLeaves()
{
    Arena arena;
    ShownArea area(&arena.view, &arena.link.scene);
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    arena.link.receiveBytes(records::robot(20, 1, 2, 3, 1e30, 1e30));
    QCOMPARE(arena.link.scene.robots[20]->x, 1e30f);
    area.update();
    // The area grows toward it as far as the scroll bars can reach, no farther.
    QVERIFY(arena.view.sceneRect().width() >= (1 << 29));
    QVERIFY(arena.view.sceneRect().width() <= (1 << 30));
    QVERIFY(arena.view.horizontalScrollBar()->maximum() <= (1 << 30));
    // A second later it is no longer shown, painted or not: the area is the others' again.
    arena.now = start + 1001;
    for (int i = 0; i < 12; ++i)
        arena.apply(i, QPointF(100 + (i % 4) * 150, 100 + (i / 4) * 150));
    area.update();
    QVERIFY2(arena.view.sceneRect().width() < 2000,
             qPrintable(QString::number(arena.view.sceneRect().width())));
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

QTEST_MAIN(TestShownArea)
#include "tst_shownarea.moc"
