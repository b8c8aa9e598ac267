#include "render/handover.h"

#include <QTest>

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

// Hands over `items` numbers and returns them as used, checking that each is used, or with
// `usedBeside` made, on this thread. Each side writes only its own flag: they may run at once.
std::vector<int> handOver(int items, bool worthAThread, bool usedBeside = false)
{
    const std::thread::id here = std::this_thread::get_id();
    std::vector<int> used;
    bool allMadeHere = true;
    bool allUsedHere = true;
    const HandOver<int>::Make make = [&](const HandOver<int>::Put &put) {
        for (int item = 0; item < items; ++item) {
            allMadeHere = allMadeHere && std::this_thread::get_id() == here;
            put(int(item));
        }
    };
    const HandOver<int>::Use use = [&](int &item) {
        allUsedHere = allUsedHere && std::this_thread::get_id() == here;
        used.push_back(item);
    };
    if (usedBeside)
        HandOver<int>::runUsingBeside(worthAThread, make, use);
    else
        HandOver<int>::run(worthAThread, make, use);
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
    for (const bool usedBeside : {false, true}) {
        for (const HandOverRow &row : handOverRows)
            QTest::addRow("%s, %s", row.name, usedBeside ? "used beside" : "used here")
                << row.items << row.worthAThread << usedBeside;
    }
}

void TestHandOver::everyItemUsedInOrder()
{
    QFETCH(int, items);
    QFETCH(bool, worthAThread);
    QFETCH(bool, usedBeside);
    // Again and again: a hand-over that loses a wake-up hangs one time in many.
    for (int round = 0; round < 20; ++round)
        QVERIFY(handOver(items, worthAThread, usedBeside) == upTo(items));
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
