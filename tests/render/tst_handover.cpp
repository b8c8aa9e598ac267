#include "render/handover.h"

#include <QTest>

#include <algorithm>
#include <thread>
#include <vector>

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    void everyItemUsedInOrder_data();
    void everyItemUsedInOrder();
    void nestedInASharedWorkItRunsAlone();
};

namespace {

struct HandOverRow
{
    const char *name;
    int items;
    bool worthAThread;
};

// Around a batch's size, and far more than the batches allowed ahead, so that the maker waits.
const HandOverRow handOverRows[] = {
    {"none", 0, true},
    {"one", 1, true},
    {"a batch less one", 255, true},
    {"a batch", 256, true},
    {"a batch and one", 257, true},
    {"many batches", 20000, true},
    {"not worth a thread", 5000, false},
};

// Hands over `items` numbers, `batchItems` at a time, and returns them as used, checking that
// each is used, or with `usedBeside` made, on this thread. Each side writes only its own flag:
// they may run at once.
template <size_t batchItems = 256>
std::vector<int> handOver(int items, bool worthAThread, bool usedBeside = false)
{
    using Hand = HandOver<int, batchItems>;
    const std::thread::id here = std::this_thread::get_id();
    std::vector<int> used;
    bool allMadeHere = true;
    bool allUsedHere = true;
    const typename Hand::Make make = [&](const typename Hand::Put &put) {
        for (int item = 0; item < items; ++item) {
            allMadeHere = allMadeHere && std::this_thread::get_id() == here;
            put(int(item));
        }
    };
    const typename Hand::Use use = [&](int &item) {
        allUsedHere = allUsedHere && std::this_thread::get_id() == here;
        used.push_back(item);
    };
    if (usedBeside)
        Hand::runUsingBeside(worthAThread, make, use);
    else
        Hand::run(worthAThread, make, use);
    if (usedBeside ? !allMadeHere : !allUsedHere)
        used.clear();
    return used;
}

std::vector<int> upTo(int items)
{
    std::vector<int> numbers(size_t(items), 0);
    for (int item = 0; item < items; ++item)
        numbers[size_t(item)] = item;
    return numbers;
}

} // namespace

void TestHandOver::everyItemUsedInOrder_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("worthAThread");
    QTest::addColumn<bool>("usedBeside");
    // Items that are batches of their own go one at a time; a few thousand are already far
    // more than the batches allowed ahead, each a wake-up of the other side.
    QTest::addColumn<bool>("oneABatch");
    for (const bool oneABatch : {false, true}) {
        for (const bool usedBeside : {false, true}) {
            for (const HandOverRow &row : handOverRows)
                QTest::addRow("%s, %s%s", row.name, usedBeside ? "used beside" : "used here",
                              oneABatch ? ", one a batch" : "")
                    << (oneABatch ? std::min(row.items, 2000) : row.items) << row.worthAThread
                    << usedBeside << oneABatch;
        }
    }
}

void TestHandOver::everyItemUsedInOrder()
{
    QFETCH(int, items);
    QFETCH(bool, worthAThread);
    QFETCH(bool, usedBeside);
    QFETCH(bool, oneABatch);
    // Again and again: a hand-over that loses a wake-up hangs one time in many.
    for (int round = 0; round < 20; ++round) {
        const std::vector<int> used = oneABatch ? handOver<1>(items, worthAThread, usedBeside)
                                                : handOver(items, worthAThread, usedBeside);
        QVERIFY(used == upTo(items));
    }
}

void TestHandOver::nestedInASharedWorkItRunsAlone()
{
    // While the helper is taken, a hand-over cannot wait for it: it makes and uses in turn.
    std::vector<int> inner[2];
    splitWork(2, true, [&inner](size_t first, size_t) { inner[first] = handOver(1000, true); });
    QVERIFY(inner[0] == upTo(1000));
    QVERIFY(inner[1] == upTo(1000));
}

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
