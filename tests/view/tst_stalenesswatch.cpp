#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "support/peerfixture.h"
#include "support/records.h"
#include "view/robotview.h"
#include "view/stalenesswatch.h"

#include <QGraphicsView>
#include <QtTest>

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A live robot view as the main window sets it up, with its staleness watch.
struct LiveView
{
    LiveView()
    {
        configureRobotView(&view, &link.scene);
        view.setSceneRect(0, 0, 400, 300);
        view.resize(420, 320);
        view.viewport()->installEventFilter(&counter);
    }

    bool show()
    {
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    void apply(int number, double x, double y)
    {
        link.receiveBytes(records::robot(number, 200, 40, 40, x, y));
    }

    QTimer *timer() { return watch.findChild<QTimer *>(); }

    ReceiveDataFromServer link;
    QGraphicsView view;
    StalenessWatch watch{&view, &link.scene};
    PaintCounter counter;
};

constexpr qint64 start = 1'800'000'000'000;

} // namespace

// Robots leave the picture a second after their last record even when nothing else moves.
class TestStalenessWatch : public QObject
{
    Q_OBJECT

private slots:
    void robotsLeaveWhenTheStreamStops();
    void onlyTheSilentRobotLeaves();
    void frozenViewIsNotRepainted();
    void idleWatchDoesNotWake();
};

void TestStalenessWatch::robotsLeaveWhenTheStreamStops()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    LiveView live;
    QVERIFY(live.show());
    QVERIFY(fixture.connect(live.link));
    fixture.send(records::robot(0, 200, 40, 40, 100, 100)
                 + records::robot(1, 40, 200, 40, 250, 150));
    QTRY_COMPARE(live.link.appliedRecordCount(), 2u);

    // The connection stays open; nothing else moves.
    const auto allParked = [&live] {
        for (const Robot *robot : qAsConst(live.link.scene.robots)) {
            if (robot->hasData || robot->pos() != Robot::parkingPosition)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allParked(), 20000);
    const QImage shown = live.view.viewport()->grab().toImage();
    const QPoint robotAt = live.view.mapFromScene(QPointF(100, 110));
    QCOMPARE(shown.pixelColor(robotAt), live.view.palette().color(QPalette::Base));
    QVERIFY(!live.watch.isArmed());
}

void TestStalenessWatch::onlyTheSilentRobotLeaves()
{
    LiveView live;
    qint64 now = start;
    live.link.scene.setClock([&now] { return now; });
    live.apply(0, 100, 100);
    live.apply(1, 250, 150);
    QVERIFY(live.show());
    QVERIFY(live.watch.isArmed());

    now = start + 600;
    live.apply(1, 260, 150);
    // Robot 0's second is over; robot 1's record is 401 ms old.
    now = start + 1001;
    Robot *silent = live.link.scene.robots[0];
    Robot *talking = live.link.scene.robots[1];
    QTRY_VERIFY_WITH_TIMEOUT(!silent->hasData, 20000);
    QCOMPARE(silent->pos(), Robot::parkingPosition);
    QVERIFY(talking->hasData);
    QCOMPARE(talking->pos(), QPointF(260, 150));
    // Armed again, for robot 1.
    QVERIFY(live.watch.isArmed());
}

void TestStalenessWatch::frozenViewIsNotRepainted()
{
    LiveView live;
    qint64 now = start;
    live.link.scene.setClock([&now] { return now; });
    live.apply(0, 100, 100);
    QVERIFY(live.show());
    QVERIFY(live.watch.isArmed());

    live.view.setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    const int paintsBefore = live.counter.paints;
    now = start + 5000;
    // The expiry, then a look again while frozen: neither may repaint.
    QSignalSpy fired(live.timer(), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(fired.count() >= 2, 20000);
    QCOMPARE(live.counter.paints, paintsBefore);
    QVERIFY(live.link.scene.robots[0]->hasData);

    // Thawed, the next look repaints and the robot leaves.
    live.view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    QTRY_VERIFY_WITH_TIMEOUT(!live.link.scene.robots[0]->hasData, 20000);
}

void TestStalenessWatch::idleWatchDoesNotWake()
{
    LiveView live;
    QVERIFY(live.show());
    live.view.viewport()->repaint();
    QVERIFY(!live.watch.isArmed());

    // Robots that never had a record are not shown either.
    live.link.scene.robotAt(5);
    live.view.viewport()->repaint();
    QVERIFY(!live.watch.isArmed());
}

QTEST_MAIN(TestStalenessWatch)
#include "tst_stalenesswatch.moc"
