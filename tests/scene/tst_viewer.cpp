#include "scene/robot.h"
#include "scene/viewer.h"

#include <QtTest>

namespace {

// An item that counts its own destruction, to prove the scene deletes each item once.
struct CountedItem : QGraphicsRectItem
{
    explicit CountedItem(int *deletions)
        : deletions(deletions)
    {}
    ~CountedItem() override { ++*deletions; }
    int *deletions;
};

} // namespace

class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    void fillsGapsUpToNumber_data();
    void fillsGapsUpToNumber();
    void returnsSameItemForKnownNumber();
    void lowerNumberCreatesNothing();
    void destructorDeletesEachItemOnce();
};

void TestViewer::fillsGapsUpToNumber_data()
{
    QTest::addColumn<uint>("number");
    QTest::newRow("zero") << 0u;
    QTest::newRow("three") << 3u;
    QTest::newRow("highest allowed") << uint(Viewer::maxRobots - 1);
}

void TestViewer::fillsGapsUpToNumber()
{
    QFETCH(uint, number);

    Viewer scene;
    Robot *robot = scene.robotAt(number);

    QCOMPARE(scene.robots.size(), int(number) + 1);
    QCOMPARE(scene.items().size(), int(number) + 1);
    QCOMPARE(robot, scene.robots.last());
    for (int i = 0; i < scene.robots.size(); ++i) {
        const Robot *r = scene.robots[i];
        QCOMPARE(r->id, uint32_t(i));
        QVERIFY(!r->hasData);
        QCOMPARE(r->scene(), &scene);
        QCOMPARE(r->pos(), QPointF(0, 0));
    }
}

void TestViewer::returnsSameItemForKnownNumber()
{
    Viewer scene;
    Robot *first = scene.robotAt(3);
    QCOMPARE(scene.robotAt(3), first);
    QCOMPARE(scene.robotAt(3), first);
    QCOMPARE(scene.robots.size(), 4);
}

void TestViewer::lowerNumberCreatesNothing()
{
    Viewer scene;
    scene.robotAt(5);
    Robot *two = scene.robots[2];
    QCOMPARE(scene.robotAt(2), two);
    QCOMPARE(scene.robots.size(), 6);
    QCOMPARE(scene.items().size(), 6);
}

void TestViewer::destructorDeletesEachItemOnce()
{
    int deletions = 0;
    {
        Viewer scene;
        scene.robotAt(9);
        scene.addItem(new CountedItem(&deletions));
        scene.addItem(new CountedItem(&deletions));
    }
    // A second deletion of any robot would crash here or under the sanitizers.
    QCOMPARE(deletions, 2);
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
