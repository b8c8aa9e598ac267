// Work shared between the calling thread and the helper: every part of the range done exactly
// once, whichever thread is free takes it, the asking thread's own work beside it run once
// there, a share inside a share runs alone, and shares that end before the helper begins leave
// it nothing to run late.

#include "render/worksharer.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class TestWorkSharer : public QObject
{
    Q_OBJECT

private slots:
    void everyIndexIsDoneOnce_data();
    void everyIndexIsDoneOnce();
    void aShareInsideAShareRunsAlone();
    void manyQuickSharesInARow();
};

namespace {

// Counts how often each index of [0, count) is done; ranges outside it count apart.
struct Tally
{
    explicit Tally(size_t count)
        : done(std::make_unique<std::atomic<int>[]>(count))
        , count(count)
    {
        for (size_t i = 0; i < count; ++i)
            done[i] = 0;
    }
    void take(size_t first, size_t end)
    {
        if (first > end || end > count) {
            ++strayCalls;
            return;
        }
        for (size_t i = first; i < end; ++i)
            ++done[i];
    }
    bool eachOnce() const
    {
        for (size_t i = 0; i < count; ++i) {
            if (done[i] != 1)
                return false;
        }
        return strayCalls == 0;
    }

    std::unique_ptr<std::atomic<int>[]> done;
    size_t count;
    std::atomic<int> strayCalls{0};
};

// How a range is shared: in parts, in halves, or in parts while the asking thread first does
// work of its own.
enum class Way { Parts, Halves, PartsBesideOwnWork };

} // namespace

Q_DECLARE_METATYPE(Way)

void TestWorkSharer::everyIndexIsDoneOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("worthAThread");
    QTest::addColumn<Way>("way");
    const std::pair<Way, const char *> ways[] = {{Way::Parts, "parts"},
                                                 {Way::Halves, "halves"},
                                                 {Way::PartsBesideOwnWork, "own work"}};
    // Around the number of parts a range is cut into, and far more.
    for (const int count : {0, 1, 2, 3, 31, 32, 33, 1000, 100001}) {
        for (const auto &[way, name] : ways)
            QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(count).arg(name)))
                << count << true << way;
    }
    QTest::newRow("not worth a thread") << 1000 << false << Way::Parts;
    QTest::newRow("not worth a thread, own work") << 1000 << false << Way::PartsBesideOwnWork;
}

void TestWorkSharer::everyIndexIsDoneOnce()
{
    QFETCH(int, count);
    QFETCH(bool, worthAThread);
    QFETCH(Way, way);
    Tally tally{size_t(count)};
    const auto work = [&tally](size_t first, size_t end) { tally.take(first, end); };
    WorkSharer &sharer = WorkSharer::shared();
    // The asking thread's own work runs once, there, whether the range is shared or not.
    int ownWorkRuns = 0;
    bool ownWorkElsewhere = false;
    const std::thread::id asking = std::this_thread::get_id();
    switch (way) {
    case Way::Parts:
        sharer.split(size_t(count), worthAThread, work);
        break;
    case Way::Halves:
        sharer.splitInTwo(size_t(count), worthAThread, work);
        break;
    case Way::PartsBesideOwnWork:
        sharer.split(size_t(count), worthAThread, work, [&] {
            ++ownWorkRuns;
            ownWorkElsewhere |= std::this_thread::get_id() != asking;
        });
        QCOMPARE(ownWorkRuns, 1);
        QVERIFY(!ownWorkElsewhere);
        break;
    }
    QVERIFY(tally.eachOnce());
}

void TestWorkSharer::aShareInsideAShareRunsAlone()
{
    // The inner share may not wait for the helper, which may be running the outer one: it is
    // done in one go on the thread that asks.
    constexpr size_t outer = 64, inner = 500;
    Tally outerTally(outer);
    std::vector<std::unique_ptr<Tally>> innerTallies;
    for (size_t i = 0; i < outer; ++i)
        innerTallies.push_back(std::make_unique<Tally>(inner));
    std::atomic<int> innerOnAnotherThread{0};
    splitWork(outer, true, [&](size_t first, size_t end) {
        outerTally.take(first, end);
        for (size_t i = first; i < end; ++i) {
            const std::thread::id asking = std::this_thread::get_id();
            splitWork(inner, true, [&, i, asking](size_t from, size_t to) {
                innerTallies[i]->take(from, to);
                innerOnAnotherThread += std::this_thread::get_id() != asking;
            });
        }
    });
    QVERIFY(outerTally.eachOnce());
    for (const auto &tally : innerTallies)
        QVERIFY(tally->eachOnce());
    QCOMPARE(innerOnAnotherThread.load(), 0);
}

void TestWorkSharer::manyQuickSharesInARow()
{
    // Most of these end before the helper wakes: a share it had not begun is withdrawn, and
    // run late it would count twice, or touch a range that is gone (the sanitizers' runs).
    for (int round = 0; round < 20000; ++round) {
        // Some too short for the helper to join, some long enough that it often does.
        const size_t count = round % 2 == 0 ? 3 : 2000;
        Tally tally(count);
        splitWork(count, true, [&tally](size_t first, size_t end) { tally.take(first, end); });
        if (!tally.eachOnce())
            QFAIL(qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

QTEST_APPLESS_MAIN(TestWorkSharer)
#include "tst_worksharer.moc"
