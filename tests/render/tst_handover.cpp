#include "render/handover.h"

#include <QTest>

#include <thread>
#include <vector>

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    void everyItemUsedHereInOrder_data();
    void everyItemUsedHereInOrder();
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

// Hands over `items` numbers and returns them as used, checking each is used on this thread.
std::vector<int> handOver(int items, bool worthAThread)
{
    const std::thread::id here = std::this_thread::get_id();
    std::vector<int> used;
    bool allHere = true;
    HandOver<int>::run(
        worthAThread,
        [items](const HandOver<int>::Put &put) {
            for (int item = 0; item < items; ++item)
                put(int(item));
        },
        [&](int &item) {
            allHere = allHere && std::this_thread::get_id() == here;
            used.push_back(item);
        });
    if (!allHere)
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

void TestHandOver::everyItemUsedHereInOrder_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("worthAThread");
    for (const HandOverRow &row : handOverRows)
        QTest::newRow(row.name) << row.items << row.worthAThread;
}

void TestHandOver::everyItemUsedHereInOrder()
{
    QFETCH(int, items);
    QFETCH(bool, worthAThread);
    // Again and again: a hand-over that loses a wake-up hangs one time in many.
    for (int round = 0; round < 20; ++round)
        QVERIFY(handOver(items, worthAThread) == upTo(items));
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
