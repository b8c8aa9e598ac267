#include "link/capturefile.h"
#include "link/recordstream.h"
#include "support/simprocess.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Parsed
{
    QVector<RecordValues> records;
    QVector<int> fieldCounts;
};

// Cuts the stream with the viewer's own functions.
Parsed parse(QByteArray stream)
{
    Parsed parsed;
    std::string_view record;
    int from = 0;
    while (nextRecord(stream, from, '$', record)) {
        RecordValues values{};
        parsed.fieldCounts << parseRecordFields(record, values);
        parsed.records << values;
    }
    return parsed;
}

// Records of one stream keyed by (tick, robot), for comparing streams that began at different
// times.
QMap<QPair<int, int>, QVector<float>> byTick(const Parsed &parsed)
{
    QMap<QPair<int, int>, QVector<float>> keyed;
    for (const RecordValues &values : parsed.records)
        keyed.insert({int(values[7]), int(values[0])},
                     QVector<float>(values.begin(), values.begin() + 25));
    return keyed;
}

// The tick numbers (position 7) of a stream that is still growing, read as it grows.
class TickReader
{
public:
    explicit TickReader(const QByteArray &stream)
        : stream(stream)
    {}

    int count() { return read().size(); }
    int first() { return read().isEmpty() ? -1 : *std::min_element(seen.cbegin(), seen.cend()); }
    int last() { return read().isEmpty() ? -1 : *std::max_element(seen.cbegin(), seen.cend()); }
    // Ticks after the first one seen: the simulator's own count, whatever was skipped.
    int span() { return read().isEmpty() ? 0 : last() - first(); }

private:
    const QSet<int> &read()
    {
        std::string_view record;
        RecordValues values{};
        while (nextRecord(stream, from, '$', record)) {
            if (parseRecordFields(record, values) >= recordNumberCount)
                seen.insert(int(values[7]));
        }
        return seen;
    }

    const QByteArray &stream;
    int from = 0;
    QSet<int> seen;
};

// How many ticks two streams both hold, each tick with the same records in both.
int commonTicks(const QMap<QPair<int, int>, QVector<float>> &a,
                const QMap<QPair<int, int>, QVector<float>> &b)
{
    QSet<int> ticks;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (b.contains(it.key()))
            ticks.insert(it.key().first);
    }
    return ticks.size();
}

// Lets each viewer read in turn until `enough` holds or two minutes have passed.
template <typename Predicate>
bool collectAllUntil(std::initializer_list<TestViewer *> viewers, Predicate enough)
{
    QElapsedTimer clock;
    clock.start();
    while (!enough() && clock.elapsed() < 120000) {
        for (TestViewer *viewer : viewers)
            viewer->collect(20);
    }
    return enough();
}

// One record of a stream as sent: its tick, its robot and its exact text.
struct SentRecord
{
    int tick;
    int robot;
    QByteArray text;
};

// The complete records of a stream in the order they came, of robots below `robots` only.
std::vector<SentRecord> recordsOf(const QByteArray &stream,
                                  int robots = std::numeric_limits<int>::max())
{
    std::vector<SentRecord> records;
    std::string_view record;
    RecordValues values{};
    for (int from = 0; nextRecord(stream, from, '$', record);) {
        if (parseRecordFields(record, values) >= recordNumberCount && values[0] < robots)
            records.push_back(
                {int(values[7]), int(values[0]), QByteArray(record.data(), int(record.size()))});
    }
    return records;
}

QByteArray concatenated(const QVector<CaptureChunk> &chunks)
{
    QByteArray all;
    for (const CaptureChunk &chunk : chunks)
        all += chunk.bytes;
    return all;
}

} // namespace

class TestSim : public QObject
{
    Q_OBJECT

private slots:
    void streamsRobotsInsideTheArena();
    void greetingMismatchIsLoggedNotFatal();
    void servesSeveralViewersAtOnce();
    void sameSeedGivesSameStream();
    void recordThenReplayGivesBackTheBytes();
    void loopedReplayKeepsItsPace_data();
    void loopedReplayKeepsItsPace();
    void tapRelaysAndCapturesExactBytes();
    void laggingViewerStaysBoundedAndSlowsNoOne();
    void laggingViewerGetsEachRobotsNewestRecords();
    void badInputExitsWithCode2_data();
    void badInputExitsWithCode2();
    void helpListsOptions();
};

void TestSim::streamsRobotsInsideTheArena()
{
    SimProcess sim;
    QVERIFY(sim.start({"--robots", "5", "--arena", "400x300", "--rate", "50"}));
    TestViewer viewer;
    QVERIFY(viewer.connect(sim.port()));
    const Parsed parsed = parse(viewer.collect(600));
    QVERIFY(sim.waitForLog(QStringLiteral("viewer 1 greeting ok (44 bytes)")));

    QVERIFY(parsed.records.size() >= 50);
    QHash<int, QVector<float>> colours;
    for (int i = 0; i < parsed.records.size(); ++i) {
        const RecordValues &r = parsed.records[i];
        QCOMPARE(parsed.fieldCounts[i], 25);
        QVERIFY(r[0] >= 0 && r[0] < 5 && r[0] == std::floor(r[0]));
        const QVector<float> colour{r[1], r[2], r[3]};
        QCOMPARE(colours.value(int(r[0]), colour), colour);
        colours.insert(int(r[0]), colour);
        QVERIFY2(r[4] >= 0 && r[4] <= 400 && r[5] >= 0 && r[5] <= 300, "robot outside the arena");
        QVERIFY(r[6] >= 0 && r[6] < 6.2832f);
        QVERIFY(r[23] == 0 || r[23] == 1);
    }
    QCOMPARE(colours.size(), 5);
    QSet<QVector<float>> distinct;
    for (const auto &colour : colours)
        distinct.insert(colour);
    QCOMPARE(distinct.size(), 5);
}

void TestSim::greetingMismatchIsLoggedNotFatal()
{
    SimProcess sim;
    QVERIFY(sim.start({}));
    TestViewer viewer;
    QVERIFY(viewer.connect(sim.port(), "hello"));
    QVERIFY(!parse(viewer.collect(300)).records.isEmpty());
    QVERIFY(sim.waitForLog(QStringLiteral("viewer 1 greeting mismatch")));
}

void TestSim::servesSeveralViewersAtOnce()
{
    SimProcess sim;
    QVERIFY(sim.start({"--robots", "3"}));
    TestViewer first;
    TestViewer second;
    QVERIFY(first.connect(sim.port()));
    QVERIFY(second.connect(sim.port()));
    QVERIFY(sim.waitForLog(QStringLiteral("viewer 2 greeting ok")));
    // Streams start record-aligned, so each is parsed whole from its first byte.
    const auto common = [&] {
        return commonTicks(byTick(parse(first.received)), byTick(parse(second.received)));
    };
    QVERIFY2(collectAllUntil({&first, &second}, [&] { return common() >= 5; }),
             qPrintable(QString::number(common())));
    // Both got the same records for the same ticks.
    const auto firstTicks = byTick(parse(first.received));
    const auto secondTicks = byTick(parse(second.received));
    for (auto it = firstTicks.cbegin(); it != firstTicks.cend(); ++it) {
        if (secondTicks.contains(it.key()))
            QCOMPARE(secondTicks.value(it.key()), it.value());
    }
}

void TestSim::sameSeedGivesSameStream()
{
    // Three simulators side by side, so that their tick counts run alike and the streams overlap.
    const QStringList seeds{"42", "42", "43"};
    SimProcess sims[3];
    TestViewer viewers[3];
    for (int run = 0; run < 3; ++run) {
        QVERIFY(sims[run].start({"--robots", "4", "--rate", "100", "--seed", seeds[run]}));
        QVERIFY(viewers[run].connect(sims[run].port()));
    }
    QMap<QPair<int, int>, QVector<float>> streams[3];
    const auto overlapping = [&] {
        for (int run = 0; run < 3; ++run)
            streams[run] = byTick(parse(viewers[run].received));
        return commonTicks(streams[0], streams[1]) >= 10
               && commonTicks(streams[0], streams[2]) >= 10;
    };
    QVERIFY(collectAllUntil({&viewers[0], &viewers[1], &viewers[2]}, overlapping));
    for (auto it = streams[0].cbegin(); it != streams[0].cend(); ++it) {
        if (streams[1].contains(it.key()))
            QCOMPARE(streams[1].value(it.key()), it.value());
    }
    int differing = 0;
    for (auto it = streams[0].cbegin(); it != streams[0].cend(); ++it)
        differing += streams[2].contains(it.key()) && streams[2].value(it.key()) != it.value();
    QVERIFY(differing > 0);
}

void TestSim::recordThenReplayGivesBackTheBytes()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.vcap"));
    QByteArray live;
    {
        SimProcess sim;
        QVERIFY(sim.start({"--robots", "3", "--rate", "50", "--record", file}));
        TestViewer viewer;
        QVERIFY(viewer.connect(sim.port()));
        // Thirty ticks of three robots, however long they take here.
        QVERIFY(viewer.collectUntil([&viewer] { return viewer.received.count('$') >= 90; }));
        live = viewer.received;
    }
    QVector<CaptureChunk> chunks;
    QString error;
    QVERIFY2(loadCapture(file, chunks, error), qPrintable(error));
    QVERIFY(chunks.size() >= 30);
    QVERIFY(concatenated(chunks).contains(live.left(live.lastIndexOf('$') + 1)));

    SimProcess replay;
    QVERIFY(replay.start({"--replay", file}));
    TestViewer viewer;
    // The replay starts when the viewer connects, so this clock starts no later than it.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(viewer.connect(replay.port()));
    const QByteArray replayed = viewer.collect(60000);
    const qint64 took = clock.elapsed();
    QVERIFY(replay.waitForLog(QStringLiteral("stream finished")));

    QCOMPARE(replayed, concatenated(chunks));
    // Kept timing means never sooner than recorded; a busy machine can only make it later.
    const qint64 recorded = chunks.last().ms - chunks.first().ms;
    QVERIFY2(took >= recorded,
             qPrintable(QStringLiteral("%1 ms vs %2 ms").arg(took).arg(recorded)));
}

struct LoopedCapture
{
    const char *name;
    std::initializer_list<qint64> chunkMs;
    // How long a pass lasts: the capture's span and one mean gap between its chunks.
    qint64 passMs;
};

const LoopedCapture loopedCaptures[] = {
    // All of it due at once: it used to send the passes back to back for ever, in one call.
    {"one chunk", {0}, 50},
    {"chunks at once", {7, 7}, 50},
    {"three chunks", {0, 100, 200}, 300},
    {"uneven chunks", {40, 50, 340}, 450},
};

void TestSim::loopedReplayKeepsItsPace_data()
{
    QTest::addColumn<QVector<qint64>>("chunkMs");
    QTest::addColumn<qint64>("passMs");
    for (const LoopedCapture &row : loopedCaptures)
        QTest::newRow(row.name) << QVector<qint64>(row.chunkMs) << row.passMs;
}

void TestSim::loopedReplayKeepsItsPace()
{
    QFETCH(QVector<qint64>, chunkMs);
    QFETCH(qint64, passMs);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loop.vcap"));
    QByteArray capture = captureMagicLine;
    QByteArray pass;
    for (int i = 0; i < chunkMs.size(); ++i) {
        const QByteArray chunk = QByteArray::number(i) + ";1;2;3;4;5;6$";
        capture += captureEntry(chunkMs[i], chunk);
        pass += chunk;
    }
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(capture) == capture.size());
    out.close();

    SimProcess replay;
    QVERIFY(replay.start({"--replay", file, "--loop"}));
    TestViewer viewer;
    // The replay starts when the viewer connects, so this clock starts no later than it.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(viewer.connect(replay.port()));
    constexpr int passes = 4;
    // The first chunk of the fourth pass.
    const int wanted = (passes - 1) * pass.size() + pass.indexOf('$') + 1;
    QVERIFY(viewer.collectUntil([&] { return viewer.received.size() >= wanted; }));
    const qint64 took = clock.elapsed();

    // Every pass the capture itself, and the fourth not sooner than three passes in: a busy
    // machine can only make it later.
    QCOMPARE(viewer.received.left(wanted), pass.repeated(passes).left(wanted));
    QVERIFY2(took >= (passes - 1) * passMs,
             qPrintable(QStringLiteral("%1 ms vs %2 ms").arg(took).arg((passes - 1) * passMs)));
}

void TestSim::tapRelaysAndCapturesExactBytes()
{
    QTcpServer upstream;
    QVERIFY(upstream.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tap.vcap"));

    SimProcess tap;
    tap.process.start(QStringLiteral(SIM_PATH),
                      {"--port", "0", "--record", file, "--tap",
                       QStringLiteral("127.0.0.1:%1").arg(upstream.serverPort())});
    QVERIFY(upstream.waitForNewConnection(10000));
    QTcpSocket *peer = upstream.nextPendingConnection();
    QVERIFY(tap.waitForLog(QStringLiteral("listening on")));
    QTRY_VERIFY(peer->bytesAvailable() >= 44);
    QCOMPARE(peer->readAll(), records::greeting());

    TestViewer viewer;
    QVERIFY(viewer.connect(tap.port()));
    QVERIFY(tap.waitForLog(QStringLiteral("viewer 1 greeting ok")));

    const QByteArray sent = QByteArray("1;2;3;", 6) + QByteArray(1, '\0') + "4;$7;8;$9;"
                            + QByteArray(1, '\0') + "$";
    // Two chunks: the second is written once the first has come through (whole records only
    // are passed on, so the first ends with one).
    const int firstChunk = sent.indexOf('$') + 1;
    peer->write(sent.left(firstChunk));
    peer->flush();
    QVERIFY(viewer.collectUntil([&] { return viewer.received.size() >= firstChunk; }));
    peer->write(sent.mid(firstChunk));
    peer->flush();
    peer->disconnectFromHost();

    // Until every byte sent has come through, however long a loaded machine takes.
    viewer.collectUntil([&] { return viewer.received.size() >= sent.size(); });
    QCOMPARE(viewer.received, sent);
    QVERIFY(tap.waitForLog(QStringLiteral("stream finished")));
    QVector<CaptureChunk> chunks;
    QString error;
    QVERIFY2(loadCapture(file, chunks, error), qPrintable(error));
    QCOMPARE(concatenated(chunks), sent);
}

void TestSim::laggingViewerStaysBoundedAndSlowsNoOne()
{
    SimProcess sim;
    QVERIFY(sim.start({"--robots", "2000", "--rate", "50"}));
    TestViewer healthy;
    QVERIFY(healthy.connect(sim.port()));
    // Ticks are read from the stream's own tick numbers, so ticks skipped for a slow reader
    // still count: a simulator held up by the lagging viewer would stop counting altogether.
    TickReader ticks(healthy.received);
    QVERIFY(healthy.collectUntil([&ticks] { return ticks.span() >= 50; }));

    QTcpSocket lagging;
    // A viewer that never reads: its kernel buffers fill, then the simulator's queue would grow.
    lagging.setReadBufferSize(1024);
    lagging.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    QVERIFY(lagging.waitForConnected(5000));
    lagging.write(records::greeting());
    QVERIFY(lagging.waitForBytesWritten(5000));
    QVERIFY(sim.waitForLog(QStringLiteral("viewer 2 greeting ok")));
    // Fifty ticks fill the lagging viewer's kernel buffers; from then on the simulator holds.
    QVERIFY(healthy.collectUntil([&ticks] { return ticks.span() >= 100; }));
    const qint64 settled = sim.residentKiB();
    QVERIFY2(healthy.collectUntil([&ticks] { return ticks.span() >= 250; }),
             qPrintable(
                 QStringLiteral("the healthy viewer saw ticks up to %1 only").arg(ticks.last())));
    const qint64 after = sim.residentKiB();

    // 150 ticks of 2000 records is over 25 MB; a bounded backlog holds a few hundred KB.
#ifndef VELMORA_SANITIZE
    QVERIFY2(after - settled < 12 * 1024,
             qPrintable(QStringLiteral("grew by %1 KiB").arg(after - settled)));
#else
    Q_UNUSED(after);
    Q_UNUSED(settled);
#endif
}

void TestSim::laggingViewerGetsEachRobotsNewestRecords()
{
    // A viewer that falls behind skips records, never alters one: what it gets of a robot is a
    // record the stream sent, byte for byte, newer than the last it got of that robot.
    SimProcess sim;
    QVERIFY(sim.start({"--robots", "2000", "--rate", "50"}));
    TestViewer healthy;
    QVERIFY(healthy.connect(sim.port()));
    TestViewer lagging;
    QVERIFY(lagging.connect(sim.port()));
    lagging.socket.setReadBufferSize(16 << 10);
    TickReader ticks(healthy.received);
    TickReader laggingTicks(lagging.received);
    // Slower than the stream however fast this machine: it never takes more than a quarter of
    // what the healthy viewer took. It reads on until its own records span many ticks: the
    // first it reads are whole ticks that waited in the kernel's buffers, sent before it fell
    // behind, and a loaded machine may end the healthy viewer's span within those.
    const QDeadlineTimer deadline(240000);
    while ((ticks.span() < 250 || laggingTicks.span() < 250) && !deadline.hasExpired()) {
        healthy.collect(10);
        lagging.socket.waitForReadyRead(0);
        lagging.received += lagging.socket.read(
            std::max<qint64>(0, healthy.received.size() / 4 - lagging.received.size()));
    }
    QVERIFY(ticks.span() >= 250);
    QVERIFY(laggingTicks.span() >= 250);

    // A tenth of the robots is compared, so that the healthy stream's records fit in memory.
    constexpr int compared = 200;
    QHash<QPair<int, int>, QByteArray> sent;
    for (const SentRecord &record : recordsOf(healthy.received, compared))
        sent.insert({record.tick, record.robot}, record.text);
    const std::vector<SentRecord> got = recordsOf(lagging.received);
    QHash<int, int> lastTick;
    int matched = 0;
    for (const SentRecord &record : got) {
        QVERIFY2(record.tick > lastTick.value(record.robot, -1),
                 qPrintable(QStringLiteral("robot %1: tick %2 after %3")
                                .arg(record.robot)
                                .arg(record.tick)
                                .arg(lastTick.value(record.robot))));
        lastTick.insert(record.robot, record.tick);
        const auto found = sent.constFind({record.tick, record.robot});
        if (found != sent.constEnd()) {
            QCOMPARE(record.text, *found);
            ++matched;
        }
    }
    QVERIFY(matched > 1000);
    // It was held back: fewer records than the ticks it saw had.
    const int span = got.back().tick - got.front().tick + 1;
    QVERIFY2(got.size() < size_t(span) * 2000 * 9 / 10,
             qPrintable(QStringLiteral("%1 records over %2 ticks").arg(got.size()).arg(span)));
}

void TestSim::badInputExitsWithCode2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");

    QTemporaryDir *dir = new QTemporaryDir;
    dir->setAutoRemove(true);
    connect(this, &QObject::destroyed, [dir] { delete dir; });
    const auto writeFile = [dir](const char *name, const QByteArray &content) {
        QFile file(dir->filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    };

    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option";
    QTest::newRow("port too high")
        << QStringList{"--port", "70000"} << "--port must be from 0 to 65535";
    QTest::newRow("port not a number") << QStringList{"--port", "abc"} << "--port must be";
    QTest::newRow("arena zero") << QStringList{"--arena", "0x10"} << "--arena wants WxH";
    QTest::newRow("arena malformed") << QStringList{"--arena", "wide"} << "--arena wants WxH";
    QTest::newRow("rate zero") << QStringList{"--rate", "0"} << "--rate must be above 0";
    QTest::newRow("rate negative") << QStringList{"--rate", "-3"} << "--rate must be above 0";
    QTest::newRow("rate nan") << QStringList{"--rate", "nan"} << "--rate must be above 0";
    QTest::newRow("no robots") << QStringList{"--robots", "0"} << "--robots must be";
    QTest::newRow("loop alone") << QStringList{"--loop"} << "--loop needs --replay";
    QTest::newRow("tap without port")
        << QStringList{"--tap", "somewhere"} << "--tap wants HOST:PORT";
    QTest::newRow("replay and tap")
        << QStringList{"--replay", "x", "--tap", "h:1"} << "cannot be used together";
    QTest::newRow("missing capture")
        << QStringList{"--replay", "/no/such.vcap"} << "cannot read capture file";
    QTest::newRow("not a capture") << QStringList{"--replay", writeFile("junk.vcap", "hello\n")}
                                   << "byte 0 (chunk 1): not a capture file";
    QTest::newRow("bad chunk header")
        << QStringList{"--replay", writeFile("header.vcap", "VELMORA-CAPTURE 1\n0 3\nabc\n12 x\n")}
        << "byte 26 (chunk 2): expected a '<ms> <length>' line";
    QTest::newRow("chunk cut short")
        << QStringList{"--replay", writeFile("short.vcap", "VELMORA-CAPTURE 1\n0 100\nabc\n")}
        << "cut short";
    QTest::newRow("unwritable capture")
        << QStringList{"--record", "/no/such/dir/x.vcap"} << "cannot write capture file";
    QTest::newRow("unreachable tap")
        << QStringList{"--tap", "127.0.0.1:1"} << "cannot tap 127.0.0.1:1";
}

void TestSim::badInputExitsWithCode2()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);

    QProcess sim;
    sim.start(QStringLiteral(SIM_PATH), QStringList{"--port", "0"} + arguments);
    QVERIFY(sim.waitForFinished(15000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(sim.readAllStandardError()).trimmed();
    QVERIFY2(error.contains(says), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1Char('\n')), "the error takes more than one line");
}

void TestSim::helpListsOptions()
{
    QProcess sim;
    sim.start(QStringLiteral(SIM_PATH), {"--help"});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(sim.readAllStandardOutput());
    for (const char *option : {"--listen", "--port", "--robots", "--rate", "--arena", "--seed",
                               "--record", "--replay", "--loop", "--tap"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
