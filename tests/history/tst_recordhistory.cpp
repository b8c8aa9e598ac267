#include "history/historycapture.h"
#include "history/recordhistory.h"
#include "link/capturefile.h"

#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <string>

namespace {

using Latest = std::map<uint32_t, std::pair<qint64, std::string>>;

Latest latestAt(const RecordHistory &history, qint64 ms)
{
    Latest latest;
    history.forEachLatestAt(ms, [&latest](const RecordHistory::Entry &entry) {
        latest[entry.number] = {entry.ms, std::string(entry.text)};
    });
    return latest;
}

// Text that compresses about as badly as text can, so that a small budget fills fast.
std::string noise(QRandomGenerator &random, int length)
{
    std::string text(size_t(length), ' ');
    for (char &c : text)
        c = char('!' + random.bounded(90));
    return text;
}

} // namespace

// Keeps records and rebuilds moments from them: which record of each robot stood at a
// moment, across chunks, key frames and budgets.
class TestRecordHistory : public QObject
{
    Q_OBJECT

private slots:
    void momentIsEveryRobotsLastRecord_data();
    void momentIsEveryRobotsLastRecord();
    void emptyHistoryHasNoMoment();
    void budgetDropsTheOldestAndNeverIsPassed();
    void recordsOfASpanInOrder();
    void savedCaptureHoldsTheSpanWithItsTiming();
    void unwritableCaptureIsRefusedAndLeavesNoFile();
};

namespace {

// Three robots over 3.5 s, so that a moment falls in the first chunk, a later chunk (rebuilt
// through its key frame) or the open one: robot 0 every 250 ms, robot 7 every 900 ms, robot 2
// once at 1,600 ms.
void fillWithThreeRobots(RecordHistory &history)
{
    for (qint64 ms = 1000; ms <= 4500; ms += 50) {
        if (ms % 250 == 0)
            history.append(ms, 0, "zero@" + std::to_string(ms));
        if ((ms - 1000) % 900 == 0)
            history.append(ms, 7, "seven@" + std::to_string(ms));
        if (ms == 2600)
            history.append(ms, 2, "two@" + std::to_string(ms));
    }
}

struct MomentRow
{
    const char *name;
    qint64 ms;
    qint64 zero, seven, two; // the instant of each robot's record then; 0: none
};

const MomentRow momentRows[] = {
    {"the first instant", 1000, 1000, 1000, 0},
    {"before the first: the oldest", 0, 1000, 1000, 0},
    {"inside the first chunk", 1999, 1750, 1900, 0},
    {"a chunk's first instant", 2000, 2000, 1900, 0},
    {"one robot appears", 2600, 2500, 1900, 2600},
    {"between records", 3333, 3250, 2800, 2600},
    {"the last instant", 4500, 4500, 3700, 2600},
    {"after the last", 99999, 4500, 3700, 2600},
};

} // namespace

void TestRecordHistory::momentIsEveryRobotsLastRecord_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("zero");
    QTest::addColumn<qint64>("seven");
    QTest::addColumn<qint64>("two");
    for (const MomentRow &row : momentRows)
        QTest::newRow(row.name) << row.ms << row.zero << row.seven << row.two;
}

void TestRecordHistory::momentIsEveryRobotsLastRecord()
{
    QFETCH(qint64, ms);
    QFETCH(qint64, zero);
    QFETCH(qint64, seven);
    QFETCH(qint64, two);
    RecordHistory history;
    fillWithThreeRobots(history);
    QCOMPARE(history.firstMs(), qint64(1000));
    QCOMPARE(history.lastMs(), qint64(4500));

    Latest expected{{0, {zero, "zero@" + std::to_string(zero)}},
                    {7, {seven, "seven@" + std::to_string(seven)}}};
    if (two)
        expected[2] = {two, "two@" + std::to_string(two)};
    QVERIFY(latestAt(history, ms) == expected);
}

void TestRecordHistory::emptyHistoryHasNoMoment()
{
    RecordHistory history;
    fillWithThreeRobots(history);
    history.clear();
    QVERIFY(history.isEmpty());
    QVERIFY(latestAt(history, 2000).empty());
    QCOMPARE(history.bytesKept(), qint64(0));
}

void TestRecordHistory::budgetDropsTheOldestAndNeverIsPassed()
{
    RecordHistory history;
    const qint64 budget = 256 << 10;
    history.setBudget(budget);
    QRandomGenerator random(7);
    qint64 firstMs = 0;
    for (qint64 ms = 0; ms < 60000; ms += 10) {
        history.append(ms, uint32_t(ms / 10 % 20), noise(random, 100));
        QVERIFY2(history.bytesKept() <= budget, qPrintable(QString::number(history.bytesKept())));
        QVERIFY(history.firstMs() >= firstMs);
        firstMs = history.firstMs();
    }
    QVERIFY2(firstMs > 30000, "the oldest were dropped");
    QVERIFY(history.lastMs() == 59990);
    // A moment before the oldest kept shows the oldest, every robot included.
    const Latest oldest = latestAt(history, firstMs);
    QCOMPARE(oldest.size(), size_t(20));
    QVERIFY(latestAt(history, 0) == oldest);
}

void TestRecordHistory::recordsOfASpanInOrder()
{
    RecordHistory history;
    fillWithThreeRobots(history);
    std::vector<std::string> texts;
    history.forEachRecord(1900, 2600, [&texts](const RecordHistory::Entry &entry) {
        texts.emplace_back(entry.text);
    });
    const std::vector<std::string> expected{"seven@1900", "zero@2000", "zero@2250", "zero@2500",
                                            "two@2600"};
    QVERIFY(texts == expected);
}

void TestRecordHistory::savedCaptureHoldsTheSpanWithItsTiming()
{
    RecordHistory history;
    fillWithThreeRobots(history);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("span.capture"));
    QString error;
    QVERIFY2(saveHistoryCapture(history, 2500, 2800, path, error), qPrintable(error));

    QVector<CaptureChunk> chunks;
    QVERIFY2(loadCapture(path, chunks, error), qPrintable(error));
    QCOMPARE(chunks.size(), 4);
    QCOMPARE(chunks[0].ms, qint64(0));
    QCOMPARE(chunks[0].bytes, QByteArray("zero@2500$"));
    QCOMPARE(chunks[1].ms, qint64(100));
    QCOMPARE(chunks[1].bytes, QByteArray("two@2600$"));
    QCOMPARE(chunks[2].ms, qint64(250));
    QCOMPARE(chunks[2].bytes, QByteArray("zero@2750$"));
    QCOMPARE(chunks[3].ms, qint64(300));
    QCOMPARE(chunks[3].bytes, QByteArray("seven@2800$"));
}

void TestRecordHistory::unwritableCaptureIsRefusedAndLeavesNoFile()
{
    RecordHistory history;
    fillWithThreeRobots(history);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing/folder.capture"));
    QString error;
    QVERIFY(!saveHistoryCapture(history, 0, 9999, path, error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestRecordHistory)
#include "tst_recordhistory.moc"
