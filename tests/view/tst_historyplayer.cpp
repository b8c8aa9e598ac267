#include "link/receivedatafromserver.h"
#include "panels/timelinebar.h"
#include "scene/robot.h"
#include "support/modaldriver.h"
#include "support/records.h"
#include "view/historyplayer.h"

#include <QAction>
#include <QGraphicsView>
#include <QInputDialog>
#include <QtTest>

// Pause, steps, scrubbing, playing and its speed, judged by where a robot stands at the moment
// shown. The scene's clock is the test's, so that playing is judged by logic, not by pace.
class TestHistoryPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keysPauseStepAndReturnToLive();
    void stepsStayWithinWhatIsKept();
    void playsAtTheChosenSpeedAndCatchesUpToLive();
    void speedHalvesAndDoublesWithinBounds();
    void timelineSaysWhereTheMomentIs();
    void trailsAreThoseOfTheMomentShown();
    void memoryIsSetInItsDialog();

private:
    // Robot 0 walks one unit to the right every 100 ms for 20 s, from x = 0 at the first
    // instant: where it stands tells the moment shown.
    float robotX() const { return link->scene.robots[0]->x; }
    qint64 start = 1'000'000;
    qint64 now = 0;
    std::unique_ptr<ReceiveDataFromServer> link;
    std::unique_ptr<QGraphicsView> view;
    HistoryPlayer *player = nullptr;
};

void TestHistoryPlayer::init()
{
    link = std::make_unique<ReceiveDataFromServer>();
    link->scene.setClock([this] { return now; });
    for (int step = 0; step <= 200; ++step) {
        now = start + step * 100;
        link->receiveBytes(records::robot(0, 200, 0, 0, step, 0));
    }
    view = std::make_unique<QGraphicsView>(&link->scene);
    player = new HistoryPlayer(view.get(), link.get());
}

void TestHistoryPlayer::cleanup()
{
    view.reset();
    link.reset();
}

void TestHistoryPlayer::keysPauseStepAndReturnToLive()
{
    view->show();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_Space);
    QVERIFY(!player->isLive());
    QCOMPARE(player->shownMs(), now);

    QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(player->shownMs(), now - 2000);
    QCOMPARE(robotX(), 180.0f);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(robotX(), 80.0f);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(robotX(), 90.0f);

    // Records go on arriving while the past is shown; End shows them.
    now += 100;
    link->receiveBytes(records::robot(0, 200, 0, 0, 777, 0));
    QCOMPARE(robotX(), 90.0f);
    QTest::keyClick(view.get(), Qt::Key_End);
    QVERIFY(player->isLive());
    QCOMPARE(robotX(), 777.0f);
}

void TestHistoryPlayer::stepsStayWithinWhatIsKept()
{
    player->seek(0);
    QCOMPARE(player->shownMs(), start);
    QCOMPARE(robotX(), 0.0f);
    player->step(-10000);
    QCOMPARE(player->shownMs(), start);
    // Stepping past the present is live again.
    player->seek(now - 500);
    player->step(1000);
    QVERIFY(player->isLive());
}

void TestHistoryPlayer::playsAtTheChosenSpeedAndCatchesUpToLive()
{
    player->seek(start + 5000);
    player->faster();
    player->togglePause();
    QVERIFY(player->isPlaying());
    now += 1000;
    // 1 s of clock at 2×: two seconds further, whenever the next frame comes.
    QTRY_COMPARE_WITH_TIMEOUT(player->shownMs(), start + 7000, 30000);
    QCOMPARE(robotX(), 70.0f);
    now += 100'000;
    QTRY_VERIFY_WITH_TIMEOUT(player->isLive(), 30000);
    QVERIFY(!player->isPlaying());
}

void TestHistoryPlayer::speedHalvesAndDoublesWithinBounds()
{
    for (int i = 0; i < 10; ++i)
        player->slower();
    QCOMPARE(player->speed(), HistoryPlayer::slowest);
    for (int i = 0; i < 10; ++i)
        player->faster();
    QCOMPARE(player->speed(), HistoryPlayer::fastest);
}

void TestHistoryPlayer::timelineSaysWhereTheMomentIs()
{
    TimelineBar bar(player);
    bar.resize(600, 24);
    QTRY_VERIFY_WITH_TIMEOUT(!bar.isHidden(), 30000);
    QCOMPARE(bar.label(), QStringLiteral("live"));
    player->seek(now - 12400);
    QCOMPARE(bar.label(), QStringLiteral("\u221212.4 s, paused"));
    player->faster();
    QCOMPARE(bar.label(), QStringLiteral("\u221212.4 s, paused · 2×"));
    // Pressing at an end of the bar shows the oldest moment kept.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(0, 12));
    QCOMPARE(player->shownMs(), start);
    QCOMPARE(bar.momentAt(bar.xOf(start + 10000)) / 100, (start + 10000) / 100);
}

void TestHistoryPlayer::trailsAreThoseOfTheMomentShown()
{
    Trails &trails = link->scene.trails;
    trails.setFor(0, true);
    player->seek(start + 15000);
    QCOMPARE(trails.length(0), Trails::samplesKept);
    // Three seconds after the first record: the samples of those three seconds alone.
    player->seek(start + 3000);
    QCOMPARE(trails.length(0), 3000 / Trails::sampleMs + 1);
    // Played on frame by frame, the trail grows as it did live.
    player->togglePause();
    now += 1000;
    QTRY_COMPARE_WITH_TIMEOUT(player->shownMs(), start + 4000, 30000);
    QCOMPARE(trails.length(0), 4000 / Trails::sampleMs + 1);
}

void TestHistoryPlayer::memoryIsSetInItsDialog()
{
    QAction *action = nullptr;
    for (QAction *candidate : view->actions()) {
        if (candidate->text() == QStringLiteral("History memory…"))
            action = candidate;
    }
    QVERIFY(action);
    QCOMPARE(link->history.budget(), RecordHistory::defaultBudgetBytes);
    whenModalShows<QInputDialog>([](QInputDialog *dialog) {
        QCOMPARE(dialog->intValue(), 512);
        dialog->setIntValue(100);
        dialog->accept();
    });
    action->trigger();
    QCOMPARE(link->history.budget(), qint64(100) << 20);
    // Below the least it may be, the least.
    player->setBudgetMiB(1);
    QCOMPARE(link->history.budget(), qint64(HistoryPlayer::leastBudgetMiB) << 20);
}

QTEST_MAIN(TestHistoryPlayer)
#include "tst_historyplayer.moc"
