#include "history/historycapture.h"
#include "history/recordhistory.h"
#include "link/capturefile.h"

#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <string>
#include <vector>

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
    void noBudgetKeepsNothingUntilOneIsSet();
    void recordsOfASpanInOrder();
    void aChunkCompressedPieceByPieceGivesEveryRecordBack();
    void oneRobotsRecordsFromWhereItStood_data();
    void oneRobotsRecordsFromWhereItStood();
    void anyOrderOfMomentsAndPlayGivesTheRecordsKept();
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

void TestRecordHistory::noBudgetKeepsNothingUntilOneIsSet()
{
    RecordHistory history;
    fillWithThreeRobots(history);
    history.setBudget(0);
    QVERIFY(history.isEmpty());
    QCOMPARE(history.bytesKept(), qint64(0));
    history.append(5000, 3, "three@5000");
    QVERIFY(history.isEmpty());
    QCOMPARE(history.bytesKept(), qint64(0));
    QVERIFY(latestAt(history, 5000).empty());

    // Kept again from the next record on, nothing from the time without.
    history.setBudget(RecordHistory::defaultBudgetBytes);
    history.append(6000, 7, "seven@6000");
    QVERIFY(latestAt(history, 6000) == Latest({{7, {6000, "seven@6000"}}}));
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

void TestRecordHistory::aChunkCompressedPieceByPieceGivesEveryRecordBack()
{
    // Over a megabyte that hardly compresses, in one chunk: it is compressed in several pieces
    // while records are still added, and read back from the open chunk and the closed one.
    RecordHistory history;
    QRandomGenerator random(7);
    std::vector<std::string> kept;
    for (int index = 0; index < 2500; ++index) {
        kept.push_back(noise(random, 500));
        history.append(index / 4, uint32_t(index % 50), kept.back());
    }
    const auto recordsUpTo = [&history](qint64 ms) {
        std::vector<std::string> texts;
        history.forEachRecord(0, ms, [&texts](const RecordHistory::Entry &entry) {
            texts.emplace_back(entry.text);
        });
        return texts;
    };
    QVERIFY(recordsUpTo(1000) == kept);
    history.append(5000, 0, "closes the chunk");
    QVERIFY(recordsUpTo(1000) == kept);
    // Still about what noise of 90 letters compresses to: several pieces' worth.
    QVERIFY(history.bytesKept() > 2500 * 400);
}

namespace {

struct SwarmRecord
{
    qint64 ms;
    uint32_t robot;
    std::string text;
};

// A swarm whose records are much alike, as a simulator's are, over several chunks, with numbers,
// words and text after the last field: robot n sends every (n % 4 + 1) * 30 ms, robot 9 once.
// A record puts its robot at its first two fields.
std::vector<SwarmRecord> aSwarmsRecords()
{
    std::vector<SwarmRecord> records;
    for (qint64 ms = 0; ms <= 3000; ms += 10) {
        for (uint32_t robot = 0; robot < 12; ++robot) {
            if (robot == 9 ? ms == 1500 : ms % ((robot % 4 + 1) * 30) == 0)
                records.push_back({ms, robot,
                                   std::to_string(robot) + ";" + std::to_string(ms * robot % 997)
                                       + (ms % 20 ? ";on;0.50;" : ";off;0.5;")
                                       + std::to_string(ms / 7) + (ms % 3 ? ";" : ";tail")});
        }
    }
    return records;
}

void fillWithASwarm(RecordHistory &history)
{
    for (const SwarmRecord &record : aSwarmsRecords())
        history.append(record.ms, record.robot, record.text);
}

struct RobotSpanRow
{
    const char *name;
    qint64 from, to;
};

const RobotSpanRow robotSpanRows[] = {
    {"inside one chunk", 1200, 1700},     {"across chunks", 400, 2600},
    {"from before the first", -500, 300}, {"a single instant", 1500, 1500},
    {"after the last", 3100, 3500},
};

} // namespace

void TestRecordHistory::oneRobotsRecordsFromWhereItStood_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    for (const RobotSpanRow &row : robotSpanRows)
        QTest::newRow(row.name) << row.from << row.to;
}

// One robot's walk passes over the others unread: it must give what the walk through every
// record gives, starting from the robot's record that stood at the span's start.
void TestRecordHistory::oneRobotsRecordsFromWhereItStood()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    RecordHistory history;
    fillWithASwarm(history);
    QVERIFY(history.lastMs() - history.firstMs() > 2 * RecordHistory::chunkSpanMs);
    using Records = std::vector<std::pair<qint64, std::string>>;
    for (uint32_t robot = 0; robot < 13; ++robot) {
        Records expected;
        const Latest standing = latestAt(history, from);
        if (standing.count(robot) && from >= history.firstMs())
            expected.push_back(standing.at(robot));
        history.forEachRecord(from + 1, to, [&](const RecordHistory::Entry &entry) {
            if (entry.number == robot)
                expected.emplace_back(entry.ms, entry.text);
        });
        Records walked;
        history.forEachRecordOf(robot, from, to, [&](const RecordHistory::Entry &entry) {
            QCOMPARE(entry.number, robot);
            walked.emplace_back(entry.ms, entry.text);
        });
        QVERIFY2(walked == expected, qPrintable(QStringLiteral("robot %1: %2 records, not %3")
                                                    .arg(robot)
                                                    .arg(walked.size())
                                                    .arg(expected.size())));
    }
}

namespace {

// What a viewer asks of the history in turn: a moment shown, or the records from the moment
// shown on to a later one, played.
struct Step
{
    qint64 ms;
    bool play;
};

const Step steps[] = {
    {1200, false}, {1250, false}, {1250, true},  {1700, true},  {1710, false}, {1100, false},
    {1500, true},  {2300, true},  {2350, false}, {2990, false}, {3000, true},  {400, false},
    {420, true},   {2010, false}, {2000, false}, {2900, true},  {2950, false},
};

} // namespace

// Moments passed over are read for their numbers alone and their text written only where it is
// handed on: whatever the order of moments shown and records played, each must read as kept.
void TestRecordHistory::anyOrderOfMomentsAndPlayGivesTheRecordsKept()
{
    RecordHistory history;
    fillWithASwarm(history);
    const std::vector<SwarmRecord> records = aSwarmsRecords();
    qint64 shown = 0;
    for (const Step &step : steps) {
        if (!step.play) {
            Latest expected;
            for (const SwarmRecord &record : records) {
                if (record.ms <= step.ms)
                    expected[record.robot] = {record.ms, record.text};
            }
            QVERIFY2(latestAt(history, step.ms) == expected, qPrintable(QString::number(step.ms)));
        } else {
            std::vector<std::string> expected;
            for (const SwarmRecord &record : records) {
                if (record.ms > shown && record.ms <= step.ms)
                    expected.push_back(record.text);
            }
            std::vector<std::string> played;
            history.forEachRecord(shown + 1, step.ms, [&](const RecordHistory::Entry &entry) {
                played.emplace_back(entry.text);
            });
            QVERIFY2(played == expected, qPrintable(QString::number(step.ms)));
        }
        shown = step.ms;
    }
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
