#include "history/historycapture.h"
#include "history/recordfields.h"
#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "sim/capturewriter.h"
#include "sim/swarm.h"
#include "support/peerfixture.h"
#include "support/records.h"

#include <QGraphicsView>
#include <QPainter>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <sys/ioctl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

int robotsWithData(const ReceiveDataFromServer &link)
{
    int count = 0;
    for (const Robot *robot : link.scene.robots)
        count += robot->hasData;
    return count;
}

// Runs a callback whenever the watched widget paints.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(std::function<void()> onPaint)
        : onPaint(std::move(onPaint))
    {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            onPaint();
        return false;
    }

private:
    std::function<void()> onPaint;
};

// The link's scene in a shown view that counts the repaints made before `count` records
// were applied.
struct RepaintCountingView
{
    RepaintCountingView(ReceiveDataFromServer &link, uint64_t count)
        : view(&link.scene)
        , watcher(
              [this, &link, count] { partialRepaints += link.appliedRecordCount() % count != 0; })
    {
        view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        view.resize(400, 300);
        view.show();
        view.viewport()->installEventFilter(&watcher);
    }

    QGraphicsView view;
    PaintWatcher watcher;
    int partialRepaints = 0;
};

// `count` records of robots 0 to `robots` - 1 in turn, spread over a small arena.
QByteArray recordsInTurn(uint64_t count, int robots)
{
    QByteArray block;
    for (uint64_t i = 0; i < count; ++i)
        block += records::robot(int(i % uint64_t(robots)), 10, 20, 30, 10 * (i % 30),
                                10 * (i % 20));
    return block;
}

RecordValues valuesOf(std::initializer_list<float> leading)
{
    RecordValues values{};
    std::copy(leading.begin(), leading.end(), values.begin());
    return values;
}

// Everything the scene holds of a robot, its numbers by their bits.
struct RobotState
{
    bool hasData = false;
    bool shown = false;
    qint64 lastUpdateMs = 0;
    QVector<quint32> bits;

    bool operator==(const RobotState &other) const
    {
        return hasData == other.hasData && shown == other.shown
               && lastUpdateMs == other.lastUpdateMs && bits == other.bits;
    }
};

quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

QVector<RobotState> stateOf(const Viewer &scene)
{
    QVector<RobotState> states;
    for (const Robot *robot : scene.robots) {
        RobotState state;
        state.hasData = robot->hasData;
        if (robot->hasData) {
            state.shown = scene.isShown(*robot);
            state.lastUpdateMs = robot->lastUpdate.toMSecsSinceEpoch();
            state.bits = {robot->id,
                          quint32(robot->red),
                          quint32(robot->green),
                          quint32(robot->blue),
                          bitsOf(robot->x),
                          bitsOf(robot->y),
                          bitsOf(robot->heading),
                          bitsOf(float(robot->pos().x())),
                          bitsOf(float(robot->rotation()))};
            for (int position = protocol::firstCarried; position < protocol::fieldCount; ++position)
                state.bits << quint32(robot->carried(protocol::fields[position].field));
        }
        states << state;
    }
    return states;
}

// A record of robot `number` with every number drawn at random: fractions with all their
// digits, carried values of either sign, flags on and off.
QByteArray randomRecord(QRandomGenerator &random, int number)
{
    QVector<QByteArray> numbers{QByteArray::number(number)};
    for (int colour = 0; colour < 3; ++colour)
        numbers << QByteArray::number(random.bounded(256));
    for (int coordinate = 0; coordinate < 3; ++coordinate)
        numbers << QByteArray::number(random.generateDouble() * 2000 - 1000, 'g', 12);
    for (int position = protocol::firstCarried; position < protocol::fieldCount; ++position)
        numbers << QByteArray::number(random.bounded(-100000, 100000));
    return records::fromNumbers(numbers);
}

} // namespace

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void sendsGreetingOnceAndNothingElse();
    void refusedPortFailsPromptlyAndSendsNothing();
    void recordSplitOverArrivalsAppliedOnce();
    void appliesAllRecordsOfALargeBlockInBoundedCalls();
    void catchesUpBeforeTheNextRepaint_data();
    void catchesUpBeforeTheNextRepaint();
    void inputIsAnsweredWhileCatchingUp();
    void aFloodIsKeptWholeBesideApplyingIt();
    void aFloodWaitsInTheKernelNotInTheViewer();
    void readsRecordsSeparatedByCrlf();
    void zeroByteDropsRestOfItsBlock();
    void dropsRecordsThatCannotBeApplied_data();
    void dropsRecordsThatCannotBeApplied();
    void locatingARecordTakesWhatReadingTakes_data();
    void locatingARecordTakesWhatReadingTakes();
    void keptRecordsReadAsTheirText_data();
    void keptRecordsReadAsTheirText();
    void longRecordAppliedFromFirst25Numbers();
    void overlongTextWithoutDelimiterIsDiscarded();
    void reconnectClosesPreviousAndStartsClean();
    void disconnectAbortsReleasesAndIsIdempotent();
    void portUsesLow16Bits_data();
    void portUsesLow16Bits();
    void applyRecordWritesState();
    void applyRecordRotation_data();
    void applyRecordRotation();
    void pastMomentEqualsTheLiveStateThen();
    void recordsKeptWhilePastIsShownAppearOnReturnToLive();
    void momentJumpedToDrawsNoRobotStaleThen_data();
    void momentJumpedToDrawsNoRobotStaleThen();
    void recordedCaptureOpensAtItsStartAndEndsAsRecorded();
    void savedHistoryOpensToTheSameMoments();
    void malformedCaptureIsRefusedAndChangesNothing_data();
    void malformedCaptureIsRefusedAndChangesNothing();
};

void TestLink::sendsGreetingOnceAndNothingElse()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    fixture.send(records::robot(0, 1, 2, 3, 10, 20));
    QVERIFY(PeerFixture::waitForArrival(link));
    QTRY_COMPARE(fixture.peer->bytesAvailable(), qint64(44));
    // All the link wrote has left it once nothing waits to be written, and on the loopback a
    // write lands in the peer's socket at once: what the peer can read now is all it sent.
    QTRY_COMPARE(PeerFixture::clientSocket(link)->bytesToWrite(), qint64(0));
    fixture.peer->waitForReadyRead(0);
    QCOMPARE(fixture.peer->readAll(), records::greeting());

    link.disconnectFromServer();
    QVERIFY(fixture.peer->state() == QAbstractSocket::UnconnectedState
            || fixture.peer->waitForDisconnected(5000));
    QCOMPARE(fixture.peer->readAll(), QByteArray());
}

void TestLink::refusedPortFailsPromptlyAndSendsNothing()
{
    const quint16 closedPort = PeerFixture::closedPort();
    ReceiveDataFromServer link;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!link.connectToServer(QStringLiteral("127.0.0.1"), closedPort));
    // A refusal must be reported at once, not after the 30 s timeout.
    QVERIFY(timer.elapsed() < 10000);
}

void TestLink::recordSplitOverArrivalsAppliedOnce()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    const QByteArray record = "3;255;0;0;120.5;80;1.57;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;$";
    const int cut = record.indexOf("80") + 1;
    fixture.send(record.left(cut));
    QVERIFY(PeerFixture::waitForArrival(link));
    QCOMPARE(link.appliedRecordCount(), 0u);

    fixture.send(record.mid(cut));
    QVERIFY(PeerFixture::waitForArrival(link));
    QCOMPARE(link.appliedRecordCount(), 1u);
    const Robot *robot = link.scene.robots.at(3);
    QCOMPARE(robot->x, 120.5f);
    QCOMPARE(robot->y, 80.0f);
    QCOMPARE(robot->color, QColor(255, 0, 0));
}

void TestLink::appliesAllRecordsOfALargeBlockInBoundedCalls()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    QByteArray block;
    for (int i = 0; i < 150; ++i)
        block += records::robot(i, 10, 20, 30, i, 2 * i);
    fixture.send(block);

    QVERIFY(PeerFixture::waitForArrival(link));
    QCOMPARE(link.appliedRecordCount(), 100u);
    // The rest follows through the event loop, with no further data from the peer.
    QTRY_COMPARE(link.appliedRecordCount(), 150u);
    QCOMPARE(robotsWithData(link), 150);
    QCOMPARE(link.scene.robots.at(149)->y, 298.0f);
    QCOMPARE(link.bufferedBytes(), 0);
}

void TestLink::catchesUpBeforeTheNextRepaint_data()
{
    QTest::addColumn<quint64>("count");
    QTest::addColumn<int>("robots");
    // A block the socket holds at once; a flood far beyond what it reads ahead, waiting in
    // the kernel, which the socket reads on from only when the event loop comes back to it.
    static const struct
    {
        const char *name;
        quint64 count;
        int robots;
    } blocks[] = {{"one read", 1000, 100}, {"a flood in the kernel", 300000, 1000}};
    for (const auto &block : blocks)
        QTest::newRow(block.name) << block.count << block.robots;
}

void TestLink::catchesUpBeforeTheNextRepaint()
{
    // Records that arrive together are applied in one go: a repaint may come between the
    // first call's share and the rest, but not one between every share of 100, nor one
    // whenever what was read ahead has been applied, which would leave a slow view ever
    // further behind the stream.
    QFETCH(quint64, count);
    QFETCH(int, robots);
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    RepaintCountingView shown(link, count);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QVERIFY(fixture.connect(link));
    // However slow this machine, one catch-up may take them all: what is judged is whether
    // repaints come between shares, not how fast the shares are.
    link.setMinCatchUpBudgetMs(60000);

    const QByteArray block = recordsInTurn(count, robots);
    fixture.send(block);
    QTRY_COMPARE_WITH_TIMEOUT(link.appliedRecordCount(), count, 120000);
    // A flood may also be repainted at its end, once what is left in the kernel is less than
    // a read-ahead: a few times, not at every read-ahead.
    const int readAheads = int(block.size() / ReceiveDataFromServer::readAheadBytes);
    QVERIFY2(shown.partialRepaints <= std::max(1, readAheads / 3),
             qPrintable(QStringLiteral("%1 repaints before all were applied, %2 read-aheads")
                            .arg(shown.partialRepaints)
                            .arg(readAheads)));
}

void TestLink::inputIsAnsweredWhileCatchingUp()
{
    // A catch-up far longer than a slice, allowed rounds as long as they may be: events posted
    // meanwhile (what a key press is) are handled between its slices, repaints are not.
    ReceiveDataFromServer link;
    // Counted in slices: however fast this machine, this many records take several.
    constexpr uint64_t count = 200000;
    RepaintCountingView shown(link, count);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    link.setMinCatchUpBudgetMs(60000);
    const QByteArray block = recordsInTurn(count, 1000);

    // An event that posts itself again each time it is handled, noting how far applying was.
    std::vector<uint64_t> appliedWhenAnswered;
    std::function<void()> answer = [&] {
        appliedWhenAnswered.push_back(link.appliedRecordCount());
        if (link.appliedRecordCount() < count)
            QMetaObject::invokeMethod(&link, answer, Qt::QueuedConnection);
    };
    link.receiveBytes(block);
    QMetaObject::invokeMethod(&link, answer, Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(link.appliedRecordCount(), count, 120000);
    QTRY_VERIFY(appliedWhenAnswered.back() == count);
    const auto midway = std::count_if(appliedWhenAnswered.begin(), appliedWhenAnswered.end(),
                                      [](uint64_t applied) { return applied % count != 0; });
    // The records applied before catching up began may be painted meanwhile; a slow machine
    // takes more than one round (each at most maxCatchUpBudgetMs), with a repaint between two:
    // still far fewer than the slices.
    QVERIFY2(midway >= 2 && (shown.partialRepaints - 1) * 4 <= midway,
             qPrintable(QStringLiteral("answered %1 times while applying, repainted %2 times")
                            .arg(midway)
                            .arg(shown.partialRepaints)));
}

void TestLink::aFloodIsKeptWholeBesideApplyingIt()
{
    // Far more than a catch-up's worth at once, so that records are kept on the second core
    // while this one applies them: the history holds every record in the order received, and
    // each robot shows its last.
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));
    constexpr int robots = 300;
    constexpr int count = 30000;
    QRandomGenerator random(23);
    QByteArray block;
    QVector<QByteArray> sent;
    for (int i = 0; i < count; ++i) {
        const QByteArray record = randomRecord(random, i % robots);
        block += record;
        sent << record.chopped(1);
    }
    fixture.send(block);
    QTRY_COMPARE_WITH_TIMEOUT(link.appliedRecordCount(), uint64_t(count), 120000);

    QCOMPARE(link.history.recordsKept(), uint64_t(count));
    QVector<QByteArray> kept;
    link.history.forEachRecord(link.history.firstMs(), link.history.lastMs(),
                               [&kept](const RecordHistory::Entry &entry) {
                                   kept << QByteArray(entry.text.data(), int(entry.text.size()));
                               });
    QVERIFY(kept == sent);
    for (int number = 0; number < robots; ++number) {
        RecordValues values;
        uint32_t robot = 0;
        QVERIFY(ReceiveDataFromServer::readRecord(sent[count - robots + number].toStdString(),
                                                  values, robot));
        const Robot *shown = link.scene.robots[number];
        QCOMPARE(bitsOf(shown->x), bitsOf(values[protocol::X]));
        QCOMPARE(bitsOf(shown->heading), bitsOf(values[protocol::Heading]));
    }
}

void TestLink::aFloodWaitsInTheKernelNotInTheViewer()
{
    // Text read far ahead of applying it only ages in the viewer, where robots would show what
    // they did seconds ago: past a slice's worth it is left to TCP flow control, and nothing
    // of the flood is lost on the way.
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));
    const QTcpSocket *socket = link.connection();
    const QByteArray flood = recordsInTurn(150000, 1000);
    QVERIFY(flood.size() > 6 * ReceiveDataFromServer::readAheadBytes);
    qint64 mostWaiting = 0;
    int mostInKernel = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        mostWaiting = std::max(mostWaiting, link.bufferedBytes() + socket->bytesAvailable());
        int inKernel = 0;
        if (::ioctl(int(socket->socketDescriptor()), FIONREAD, &inKernel) == 0)
            mostInKernel = std::max(mostInKernel, inKernel);
    });
    sampler.start(1);
    fixture.send(flood);
    QTRY_COMPARE_WITH_TIMEOUT(link.appliedRecordCount(), uint64_t(150000), 120000);
    // The socket holds at most the read-ahead, and the link reads from it only while it holds
    // less than that itself.
    QVERIFY2(mostWaiting < 3 * ReceiveDataFromServer::readAheadBytes,
             qPrintable(QStringLiteral("%1 bytes waited in the viewer").arg(mostWaiting)));
    // Nor does the kernel grow its buffer for a reader that takes much at a time, which it
    // does to megabytes: what waits there is as old when applied. It takes twice what it is
    // given, and may take one segment past that.
    QVERIFY2(mostInKernel <= 2 * ReceiveDataFromServer::kernelReceiveBytes + (64 << 10),
             qPrintable(QStringLiteral("%1 bytes waited in the kernel").arg(mostInKernel)));
    QCOMPARE(link.history.recordsKept(), uint64_t(150000));
}

void TestLink::readsRecordsSeparatedByCrlf()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    QByteArray record = records::robot(1, 5, 6, 7, 11, 12);
    record.insert(record.size() - 1, "\r\n");
    fixture.send(records::robot(0, 1, 2, 3, 4, 5) + "\r\n" + record + "\r\n");

    QTRY_COMPARE(link.appliedRecordCount(), 2u);
    QCOMPARE(link.scene.robots.at(0)->x, 4.0f);
    QCOMPARE(link.scene.robots.at(1)->x, 11.0f);
    QCOMPARE(link.scene.robots.at(1)->color, QColor(5, 6, 7));
}

void TestLink::zeroByteDropsRestOfItsBlock()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    fixture.send(records::robot(0, 1, 1, 1, 1, 1) + QByteArray(1, '\0')
                 + records::robot(1, 2, 2, 2, 2, 2));
    QVERIFY(PeerFixture::waitForArrival(link));
    QCOMPARE(link.appliedRecordCount(), 1u);
    QCOMPARE(link.scene.robots.size(), 1);

    fixture.send(records::robot(2, 3, 3, 3, 3, 3));
    QTRY_COMPARE(link.appliedRecordCount(), 2u);
    QCOMPARE(link.scene.robots.at(2)->x, 3.0f);
}

void TestLink::dropsRecordsThatCannotBeApplied_data()
{
    QTest::addColumn<QByteArray>("bad");

    QByteArray shortRecord;
    for (int i = 0; i < 24; ++i)
        shortRecord += "1;";
    QTest::newRow("24 numbers") << shortRecord + '$';
    QTest::newRow("3 numbers") << QByteArray("1;2;3;$");
    QTest::newRow("no numbers") << QByteArray("\r\n$");

    static const struct
    {
        const char *name;
        int position;
        const char *text;
    } badNumbers[] = {
        {"robot -1", 0, "-1"},       {"robot -0.5", 0, "-0.5"},
        {"robot 65536", 0, "65536"}, {"robot 4294967295", 0, "4294967295"},
        {"robot 1e30", 0, "1e30"},   {"robot nan", 0, "nan"},
        {"robot inf", 0, "inf"},     {"x nan", 4, "nan"},
        {"y inf", 5, "inf"},         {"heading -inf", 6, "-inf"},
    };
    const QByteArray good = records::robot(2, 1, 1, 1, 1, 1);
    for (const auto &bad : badNumbers)
        QTest::newRow(bad.name) << records::withField(good, bad.position, bad.text);
}

void TestLink::dropsRecordsThatCannotBeApplied()
{
    QFETCH(QByteArray, bad);

    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    // A good record first fills the slots that a short record could otherwise inherit; once
    // the sentinel after the bad one has landed, the bad one has been dealt with.
    const QByteArray sentinel = records::robot(1, 9, 9, 9, 51, 60);
    fixture.send(records::robot(1, 9, 9, 9, 50, 60) + bad + records::robot(0, 1, 2, 3, 7, 8)
                 + sentinel);
    QTRY_COMPARE(link.scene.robots.value(1) ? link.scene.robots[1]->x : 0.0f, 51.0f);
    QCOMPARE(link.appliedRecordCount(), 3u);
    QCOMPARE(link.scene.robots.size(), 2);
    QCOMPARE(link.scene.robots.at(0)->x, 7.0f);
}

// A survey reads only the numbers that place a robot and counts the rest: it must take and
// drop the records that reading them whole takes and drops, and place them alike.
void TestLink::locatingARecordTakesWhatReadingTakes_data()
{
    dropsRecordsThatCannotBeApplied_data();
    const QByteArray good = records::robot(2, 1, 1, 1, 12.5, -3.25, 0.5);
    QTest::newRow("25 numbers") << good.chopped(1);
    QTest::newRow("a tail after the last") << good.chopped(1) + "tail";
    QTest::newRow("an empty field") << records::withField(good, 20, "").chopped(1);
    QTest::newRow("x not a number at all") << records::withField(good, 4, "x").chopped(1);
    // Past the 64 fields read, and longer than a block the reader copies.
    QByteArray many = good.chopped(1);
    for (int i = 0; i < 60; ++i)
        many += "123.456;";
    QTest::newRow("85 numbers") << many;
    QTest::newRow("24 numbers, long ones")
        << records::withField(good, 24, QByteArray(300, '7')).chopped(2);
}

void TestLink::locatingARecordTakesWhatReadingTakes()
{
    QFETCH(QByteArray, bad);
    const std::string_view text(bad.constData(), size_t(bad.size()));
    RecordValues read{};
    RecordValues located{};
    uint32_t readNumber = 0;
    uint32_t locatedNumber = 0;
    const bool taken = ReceiveDataFromServer::readRecord(text, read, readNumber);
    QCOMPARE(ReceiveDataFromServer::locateRecord(text, located, locatedNumber), taken);
    if (!taken)
        return;
    QCOMPARE(locatedNumber, readNumber);
    for (const int field : {protocol::X, protocol::Y, protocol::Heading})
        QCOMPARE(located[size_t(field)], read[size_t(field)]);
}

// Records of the history are read from the numbers the walk through it read digit by digit:
// every float must be the one the text reads as, and a record that cannot be applied stays so.
void TestLink::keptRecordsReadAsTheirText_data()
{
    QTest::addColumn<QByteArray>("record");
    static const struct
    {
        const char *name;
        int position;
        const char *text;
    } fields[] = {
        {"plain", 4, "1354.22"},
        {"a tenth", 4, "0.1"},
        {"2^24", 10, "16777216"},
        {"past 2^24", 10, "16777217"},
        {"seven decimals", 5, "12.3456789"},
        {"eleven decimals", 5, "0.00000000001"},
        {"seventeen digits", 10, "12345678901234567"},
        {"negative", 6, "-7.25"},
        {"minus zero", 6, "-0"},
        {"minus zero with decimals", 10, "-0.00"},
        {"leading zeros", 10, "007"},
        {"plus sign", 10, "+3"},
        {"space before", 10, " 12"},
        {"exponent", 10, "1e5"},
        {"hexadecimal", 10, "0x1A"},
        {"past a float", 10, "3.5e38"},
        {"not a number", 10, "nan"},
        {"robot past the last", 0, "65536"},
        {"position not finite", 4, "inf"},
    };
    const QByteArray good = records::robot(2, 1, 1, 1, 1, 1);
    for (const auto &field : fields)
        QTest::newRow(field.name) << records::withField(good, field.position, field.text);
    QTest::newRow("short") << QByteArray("1;2;3;");
    QTest::newRow("longer than read") << good + good;
    QTest::newRow("empty") << QByteArray();
}

void TestLink::keptRecordsReadAsTheirText()
{
    QFETCH(QByteArray, record);
    const std::string_view text(record.constData(), size_t(record.size()));
    const RecordFields fields(text);
    RecordValues fromText{};
    RecordValues fromFields{};
    uint32_t numberFromText = 0;
    uint32_t numberFromFields = 0;
    const bool readFromText = ReceiveDataFromServer::readRecord(text, fromText, numberFromText);
    const bool readFromFields = ReceiveDataFromServer::readRecord({0, 0, text, &fields}, fromFields,
                                                                  numberFromFields);
    QCOMPARE(readFromFields, readFromText);
    if (!readFromText)
        return;
    QCOMPARE(numberFromFields, numberFromText);
    // Bit for bit: a float that only compares equal (minus zero) would still be another value.
    QCOMPARE(std::memcmp(fromFields.data(), fromText.data(), sizeof fromText), 0);
}

void TestLink::longRecordAppliedFromFirst25Numbers()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    QByteArray record = records::robot(4, 1, 2, 3, 44, 55);
    record.chop(1);
    for (int i = 0; i < 175; ++i)
        record += "999;";
    fixture.send(record + '$' + records::robot(5, 1, 2, 3, 66, 77));

    QTRY_COMPARE(link.appliedRecordCount(), 2u);
    QCOMPARE(link.scene.robots.at(4)->x, 44.0f);
    QVERIFY(!link.scene.robots.at(4)->switch24);
    QCOMPARE(link.scene.robots.at(5)->y, 77.0f);
}

void TestLink::overlongTextWithoutDelimiterIsDiscarded()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));

    const QByteArray junk(256 * 1024, '7');
    for (int sent = 0; sent < 2 * ReceiveDataFromServer::maxBufferedBytes; sent += junk.size()) {
        fixture.send(junk);
        QTRY_COMPARE(PeerFixture::clientSocket(link)->bytesAvailable(), qint64(0));
        QVERIFY(link.bufferedBytes() <= ReceiveDataFromServer::maxBufferedBytes);
    }
    // The damaged record ends at the next '$'; the one after it is read normally.
    fixture.send("1;2;3;$" + records::robot(0, 1, 2, 3, 12, 13));
    QTRY_COMPARE(link.appliedRecordCount(), 1u);
    QCOMPARE(link.scene.robots.at(0)->x, 12.0f);
}

void TestLink::reconnectClosesPreviousAndStartsClean()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));
    QTcpSocket *firstPeer = fixture.peer;

    fixture.send("5;1;2;");
    QVERIFY(PeerFixture::waitForArrival(link));
    QVERIFY(link.bufferedBytes() > 0);

    QVERIFY(fixture.connect(link));
    QVERIFY(firstPeer->state() == QAbstractSocket::UnconnectedState
            || firstPeer->waitForDisconnected(5000));
    QTRY_COMPARE(link.findChildren<QTcpSocket *>().size(), 1);

    fixture.send(records::robot(2, 40, 50, 60, 21, 22));
    QTRY_COMPARE(link.appliedRecordCount(), 1u);
    QCOMPARE(link.scene.robots.size(), 3);
    QCOMPARE(link.scene.robots.at(2)->color, QColor(40, 50, 60));
}

void TestLink::disconnectAbortsReleasesAndIsIdempotent()
{
    ReceiveDataFromServer link;
    link.disconnectFromServer();

    PeerFixture fixture;
    QVERIFY(fixture.listen());
    QVERIFY(fixture.connect(link));
    fixture.send(records::robot(0, 1, 2, 3, 4, 5) + "1;2;");
    QTRY_COMPARE(link.appliedRecordCount(), 1u);

    link.disconnectFromServer();
    QCOMPARE(link.bufferedBytes(), 0);
    QVERIFY(fixture.peer->state() == QAbstractSocket::UnconnectedState
            || fixture.peer->waitForDisconnected(5000));
    QTRY_VERIFY(link.findChildren<QTcpSocket *>().isEmpty());
    link.disconnectFromServer();

    // The robots stay in the scene after a disconnect.
    QCOMPARE(link.scene.robots.size(), 1);
    QVERIFY(link.scene.robots.at(0)->hasData);
}

void TestLink::portUsesLow16Bits_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("actual");
    QTest::newRow("70000") << 70000 << 4464;
    QTest::newRow("-1") << -1 << 65535;
}

void TestLink::portUsesLow16Bits()
{
    QFETCH(int, requested);
    QFETCH(int, actual);

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, quint16(actual)))
        QSKIP("the port is taken on this machine");
    ReceiveDataFromServer link;
    QVERIFY(link.connectToServer(QStringLiteral("127.0.0.1"), requested));
    QVERIFY(server.waitForNewConnection(5000));
}

void TestLink::applyRecordWritesState()
{
    ReceiveDataFromServer link;
    Robot *robot = link.scene.robotAt(7);
    RecordValues values = valuesOf({7.9f, 300, 20.7f, -1, 12.5f, -3.25f, 0.5f, 7.9f, -8.9f,
                                    9,    10,  11,    12, 13,    14,     15,   16,   17,
                                    18,   19,  20,    21, 22,    0.5f,   -0.0f});
    const QDateTime before = QDateTime::currentDateTime();
    link.applyRecord(robot, values);

    QVERIFY(robot->hasData);
    QCOMPARE(robot->id, 7u);
    QCOMPARE(robot->red, 300);
    QCOMPARE(robot->green, 20);
    QCOMPARE(robot->blue, -1);
    QVERIFY(!robot->color.isValid());
    QCOMPARE(robot->x, 12.5f);
    QCOMPARE(robot->y, -3.25f);
    QCOMPARE(robot->pos(), QPointF(12.5, -3.25));
    QCOMPARE(robot->heading, 0.5f);
    QCOMPARE(robot->scalar7, 7);
    QCOMPARE(robot->scalar8, -8);
    QCOMPARE(robot->scalar9, 9);
    QCOMPARE(robot->scalar10, 10);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(robot->block11[i], 11 + i);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(robot->block15[i], 15 + i);
    QVERIFY(robot->switch23);
    QVERIFY(!robot->switch24);
    QVERIFY(robot->lastUpdate >= before);
    QVERIFY(robot->lastUpdate <= QDateTime::currentDateTime());

    values[1] = 255;
    values[23] = std::nanf("");
    link.applyRecord(robot, values);
    QVERIFY(robot->switch23);
}

void TestLink::applyRecordRotation_data()
{
    QTest::addColumn<float>("heading");
    QTest::addColumn<double>("degrees");
    QTest::newRow("0") << 0.0f << 90.0;
    QTest::newRow("1.57") << 1.57f << 180.0;
    QTest::newRow("3.14") << 3.14f << 270.0;
    QTest::newRow("6.28") << 6.28f << 450.0;
    QTest::newRow("-1.57") << -1.57f << 0.0;
}

void TestLink::applyRecordRotation()
{
    QFETCH(float, heading);
    QFETCH(double, degrees);

    ReceiveDataFromServer link;
    Robot *robot = link.scene.robotAt(0);
    link.applyRecord(robot, valuesOf({0, 1, 2, 3, 0, 0, heading}));
    QVERIFY2(std::abs(robot->rotation() - degrees) < 1e-4,
             qPrintable(QString::number(robot->rotation())));
}

void TestLink::pastMomentEqualsTheLiveStateThen()
{
    ReceiveDataFromServer link;
    qint64 now = 1'000'000;
    link.scene.setClock([&now] { return now; });
    QRandomGenerator random(11);
    std::vector<std::pair<qint64, QVector<RobotState>>> liveStates;
    // Long enough for several chunks, with robots falling silent, stale, and back.
    for (int step = 0; step < 400; ++step) {
        now += random.bounded(5, 60);
        QByteArray block;
        for (int record = random.bounded(1, 30); record > 0; --record)
            block += randomRecord(random, random.bounded(step < 200 ? 20 : 40));
        link.receiveBytes(block);
        liveStates.emplace_back(now, stateOf(link.scene));
    }
    QCOMPARE(link.history.firstMs(), liveStates.front().first);

    // Onward a few steps at a time (played), then backward (rebuilt), then at random.
    std::vector<size_t> steps;
    for (size_t step = 0; step < liveStates.size(); step += 3)
        steps.push_back(step);
    for (size_t step = liveStates.size(); step-- > 0; step -= step > 10 ? 10 : step)
        steps.push_back(step);
    for (int moment = 0; moment < 40; ++moment)
        steps.push_back(size_t(random.bounded(int(liveStates.size()))));
    for (size_t step : steps) {
        const auto &[ms, live] = liveStates[step];
        link.showMoment(ms);
        QCOMPARE(link.scene.nowMs(), ms);
        QVERIFY2(stateOf(link.scene).mid(0, live.size()) == live, qPrintable(QString::number(ms)));
    }
    link.showLive();
    QVERIFY(link.scene.isLive());
    QVERIFY(stateOf(link.scene) == liveStates.back().second);
}

void TestLink::recordsKeptWhilePastIsShownAppearOnReturnToLive()
{
    ReceiveDataFromServer link;
    qint64 now = 5000;
    link.scene.setClock([&now] { return now; });
    link.receiveBytes(records::robot(0, 1, 2, 3, 10, 20));
    now += 100;
    link.showMoment(now);
    // Paused at the present: what arrives in the same millisecond belongs to the moment.
    link.receiveBytes(records::robot(2, 1, 2, 3, 1, 1));
    QCOMPARE(robotsWithData(link), 2);
    now += 1;
    link.receiveBytes(records::robot(0, 1, 2, 3, 30, 40) + records::robot(1, 1, 2, 3, 5, 5));
    QCOMPARE(link.scene.robots[0]->x, 10.0f);
    QCOMPARE(robotsWithData(link), 2);

    now += 100;
    link.showLive();
    QCOMPARE(link.scene.robots[0]->x, 30.0f);
    QCOMPARE(robotsWithData(link), 3);
    QCOMPARE(link.scene.robots[1]->lastUpdate.toMSecsSinceEpoch(), now - 100);
}

void TestLink::momentJumpedToDrawsNoRobotStaleThen_data()
{
    QTest::addColumn<bool>("trails");
    QTest::addColumn<int>("silentAfterMs");
    QTest::newRow("long gone") << false << 1000;
    // Rebuilt ten seconds earlier for the trails, when it was still sending.
    QTest::newRow("gone since the trails began") << true << 6000;
}

void TestLink::momentJumpedToDrawsNoRobotStaleThen()
{
    QFETCH(bool, trails);
    QFETCH(int, silentAfterMs);
    ReceiveDataFromServer link;
    QGraphicsView watcher(&link.scene);
    qint64 now = 1'000'000;
    link.scene.setClock([&now] { return now; });
    // Robot 0 stands at (100, 100) until it falls silent; robot 1 goes on far from it.
    for (int ms = 0; ms <= 12000; ms += 100, now += 100) {
        QByteArray block = records::robot(1, 0, 0, 200, 400, 100);
        if (ms <= silentAfterMs)
            block += records::robot(0, 200, 0, 0, 100, 100);
        link.receiveBytes(block);
    }
    link.scene.trails.setAll(trails);
    // Forward to the end, then back: the moment is rebuilt, not played on to.
    link.showMoment(now);
    link.showMoment(now - 500);
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    link.scene.render(&painter, QRectF(picture.rect()), QRectF(0, 0, 200, 200));
    painter.end();
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            coloured += picture.pixel(x, y) != qRgb(255, 255, 255);
    }
    QCOMPARE(coloured, 0);
    QVERIFY(!link.scene.isShown(*link.scene.robots[0]));
    QVERIFY(link.scene.isShown(*link.scene.robots[1]));
}

void TestLink::recordedCaptureOpensAtItsStartAndEndsAsRecorded()
{
    // Written as the simulator's --record writes it.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("swarm.vcap"));
    CaptureWriter writer;
    QString error;
    QVERIFY2(writer.open(path, error), qPrintable(error));
    Swarm swarm(5, QSize(560, 340), 1, 20);
    QByteArray lastTick;
    for (int tick = 0; tick < 10; ++tick) {
        swarm.step();
        lastTick = swarm.records();
        // Cut in two, as a socket may send it: records across chunks are read whole.
        writer.write(lastTick.left(lastTick.size() / 2 + 3));
        writer.write(lastTick.mid(lastTick.size() / 2 + 3));
    }

    ReceiveDataFromServer link;
    qint64 now = 50'000'000;
    link.scene.setClock([&now] { return now; });
    QCOMPARE(link.openCapture(path), QString());
    QVERIFY(!link.scene.isLive());
    QCOMPARE(link.scene.nowMs(), link.history.firstMs());
    QCOMPARE(link.history.recordsKept(), uint64_t(50));
    QCOMPARE(link.history.lastMs(), now);

    link.showMoment(link.history.lastMs());
    ReceiveDataFromServer reference;
    reference.receiveBytes(lastTick);
    for (int robot = 0; robot < 5; ++robot) {
        QCOMPARE(link.scene.robots[robot]->x, reference.scene.robots[robot]->x);
        QCOMPARE(link.scene.robots[robot]->scalar7, 10);
        QVERIFY(link.scene.isShown(*link.scene.robots[robot]));
    }
}

void TestLink::savedHistoryOpensToTheSameMoments()
{
    ReceiveDataFromServer live;
    qint64 now = 1'000'000;
    live.scene.setClock([&now] { return now; });
    QRandomGenerator random(3);
    std::vector<std::pair<qint64, QVector<RobotState>>> liveStates;
    for (int step = 0; step < 150; ++step) {
        now += random.bounded(1, 80);
        QByteArray block;
        for (int record = random.bounded(1, 20); record > 0; --record)
            block += randomRecord(random, random.bounded(25));
        live.receiveBytes(block);
        liveStates.emplace_back(now, stateOf(live.scene));
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.capture"));
    QString error;
    QVERIFY2(saveHistoryCapture(live.history, live.history.firstMs(), live.history.lastMs(), path,
                                error),
             qPrintable(error));

    ReceiveDataFromServer opened;
    qint64 later = 9'000'000;
    opened.scene.setClock([&later] { return later; });
    // Opened once before and played to its end: opening again starts from nothing.
    QCOMPARE(opened.openCapture(path), QString());
    opened.showMoment(opened.history.lastMs());
    later += 100'000;
    QCOMPARE(opened.openCapture(path), QString());
    const qint64 shift = opened.history.firstMs() - live.history.firstMs();
    for (size_t step = 0; step < liveStates.size(); step += 5) {
        auto [ms, expected] = liveStates[step];
        for (RobotState &state : expected)
            state.lastUpdateMs += state.hasData ? shift : 0;
        opened.showMoment(ms + shift);
        QVERIFY2(stateOf(opened.scene).mid(0, expected.size()) == expected,
                 qPrintable(QString::number(ms)));
    }
}

namespace {

struct MalformedCapture
{
    const char *name;
    const char *bytes; // null: no file at all
    const char *says;
};

const MalformedCapture malformedCaptures[] = {
    {"no file", nullptr, "cannot read capture file"},
    {"not a capture", "hello\n", "byte 0 (chunk 1): not a capture file"},
    {"bad chunk header", "VELMORA-CAPTURE 1\n0 3\nabc\n12 x\n",
     "byte 26 (chunk 2): expected a '<ms> <length>' line"},
    {"header without newline", "VELMORA-CAPTURE 1\n0 3", "byte 18 (chunk 1): expected"},
    {"chunk cut short", "VELMORA-CAPTURE 1\n0 100\nabc\n", "byte 24 (chunk 1): chunk of 100"},
    {"chunk not ended by a newline", "VELMORA-CAPTURE 1\n0 3\nabcd",
     "byte 22 (chunk 1): chunk of 3"},
    {"time backwards", "VELMORA-CAPTURE 1\n50 1\n$\n40 1\n$\n",
     "byte 25 (chunk 2): time goes backwards"},
    {"length beyond any file", "VELMORA-CAPTURE 1\n0 999999999999999999\n", "cut short"},
};

} // namespace

void TestLink::malformedCaptureIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("says");
    for (const MalformedCapture &row : malformedCaptures)
        QTest::newRow(row.name) << QByteArray(row.bytes) << (row.bytes != nullptr)
                                << QString::fromUtf8(row.says);
}

void TestLink::malformedCaptureIsRefusedAndChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(QString, says);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bad.capture"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ReceiveDataFromServer link;
    link.receiveBytes(records::robot(0, 1, 2, 3, 10, 20));
    const QString error = link.openCapture(path);
    QVERIFY2(error.contains(says), qPrintable(error));
    QVERIFY(link.scene.isLive());
    QCOMPARE(link.scene.robots[0]->x, 10.0f);
    QCOMPARE(link.history.recordsKept(), uint64_t(1));
}

QTEST_MAIN(TestLink)
#include "tst_link.moc"
