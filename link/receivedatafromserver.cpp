#include "link/receivedatafromserver.h"

#include "link/capturefile.h"
#include "link/numberreader.h"
#include "render/handover.h"
#include "scene/robot.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QTcpSocket>

#include <sys/ioctl.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// Records received under a flood on their way to the history, packed end to end: the core that
// keeps them reads one run of memory rather than a slot as long as the longest record for
// each, and the two cores meet once a batch rather than once a record.
struct ReceiveDataFromServer::Arrived
{
    // Enough that a wake-up of the keeping core is rare next to the records' cost.
    static constexpr size_t records = 1024;

    void add(qint64 ms, uint32_t number, std::string_view record)
    {
        // Room taken with the first record: a slice that keeps none allocates nothing.
        if (heads.empty()) {
            heads.reserve(records);
            text.reserve(records * 96);
        }
        heads.push_back({ms, number, uint32_t(record.size())});
        text.append(record);
    }
    bool full() const { return heads.size() == records; }

    void keepIn(RecordHistory &history) const
    {
        const char *at = text.data();
        for (const Head &head : heads) {
            history.append(head.ms, head.number, std::string_view(at, head.length));
            at += head.length;
        }
    }

    struct Head
    {
        qint64 ms;
        uint32_t number;
        uint32_t length;
    };
    std::vector<Head> heads;
    std::string text;
};

struct ReceiveDataFromServer::KeepingBeside
{
    void keep(qint64 ms, uint32_t number, std::string_view record)
    {
        batch.add(ms, number, record);
        if (batch.full())
            flush();
    }
    void flush()
    {
        if (!batch.heads.empty())
            handOver(std::exchange(batch, Arrived()));
    }

    const KeepBeside &handOver;
    Arrived batch;
};

const QByteArray ReceiveDataFromServer::greeting(protocol::greeting.data(),
                                                 int(protocol::greeting.size()));

ReceiveDataFromServer::ReceiveDataFromServer(QObject *parent)
    : QObject(parent)
{}

// Sockets are Qt children of the link and go with it.
ReceiveDataFromServer::~ReceiveDataFromServer() = default;

bool ReceiveDataFromServer::connectToServer(const QString &address, int port)
{
    disconnectFromServer();
    // A new session's past starts here.
    showLive();
    history.clear();

    socket = new QTcpSocket(this);
    // Bounds what the socket itself keeps; the rest waits in the kernel (TCP flow control).
    socket->setReadBufferSize(readAheadBytes);
    connect(socket, &QTcpSocket::readyRead, this, &ReceiveDataFromServer::readTcpData);
    socket->connectToHost(address, quint16(port), QIODevice::ReadWrite,
                          QAbstractSocket::AnyIPProtocol);

    const bool connected = socket->waitForConnected(connectTimeoutMs);
    if (connected) {
        // Left to itself the kernel grows a slow reader's buffer to tens of megabytes: records
        // seconds old when applied, robots lingering that long after the stream stops. Bounded,
        // the backlog waits at the simulator, which sends a lagging viewer each robot's newest.
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kernelReceiveBytes);
        socket->write(greeting);
        socket->flush();
    }
    return connected;
}

void ReceiveDataFromServer::disconnectFromServer()
{
    if (socket) {
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
    clearReceived();
}

void ReceiveDataFromServer::clearReceived()
{
    // Leftovers of one connection must not corrupt the first record of the next.
    receiveBuffer.clear();
    takenBytes = 0;
    resynchronising = false;
}

QString ReceiveDataFromServer::openCapture(const QString &path)
{
    // Checked whole before anything shown is touched.
    QString error;
    qint64 lastMs = 0;
    if (!readCapture(
            path, [&lastMs](qint64 ms, const QByteArray &) { lastMs = ms; }, error))
        return error;

    disconnectFromServer();
    history.clear();
    // Nothing of the new history is in the scene yet: the first moment shown is rebuilt.
    appliedUntil = std::numeric_limits<qint64>::max();
    const qint64 startMs = scene.liveMs() - lastMs;
    captureOrigin = startMs;
    scene.setMoment(startMs);
    const bool read = keepCapture(path, startMs, error);
    clearReceived();
    showMoment(history.isEmpty() ? startMs : history.firstMs());
    // Changed between the two readings: what was read stays.
    return read ? QString() : error;
}

namespace {

// A record of a capture, read and checked, on its way to the history.
struct CapturedRecord
{
    qint64 ms = 0;
    uint32_t number = 0;
    std::string text;
};

} // namespace

bool ReceiveDataFromServer::keepCapture(const QString &path, qint64 startMs, QString &error)
{
    // Reading and checking the records on the second core, keeping them on this one: keeping
    // costs the more, about twice what reading does, so opening takes what keeping alone takes.
    bool read = false;
    const auto readAll = [&](const HandOver<CapturedRecord>::Put &put) {
        RecordValues values;
        CapturedRecord captured;
        const auto take = [&](std::string_view record) {
            if (!readRecord(record, values, captured.number))
                return;
            captured.text.assign(record);
            put(std::move(captured));
        };
        read = readCapture(
            path,
            [&](qint64 ms, const QByteArray &bytes) {
                captured.ms = startMs + ms;
                takeRecordsOf(bytes, take);
            },
            error);
    };
    HandOver<CapturedRecord>::run(true, readAll, [this](CapturedRecord &captured) {
        history.append(captured.ms, captured.number, captured.text);
        ++appliedRecords;
    });
    return read;
}

void ReceiveDataFromServer::takeRecordsOf(const QByteArray &chunk,
                                          const std::function<void(std::string_view)> &take)
{
    receive(chunk);
    // Records of the chunk only, whatever a connection has waiting.
    while (takeCompleteRecords(take) && receiveBuffer.indexOf(recordDelimiter, takenBytes) >= 0) {
    }
}

void ReceiveDataFromServer::readTcpData()
{
    // A round that pulls from the kernel applies what that brings itself.
    if (pullingFromKernel)
        return;
    if (receiveAndApply())
        scheduleCatchUp();
}

void ReceiveDataFromServer::receiveBytes(const QByteArray &block)
{
    receive(block);
    if (applyCompleteRecords())
        scheduleCatchUp();
}

void ReceiveDataFromServer::catchUp()
{
    catchUpScheduled = false;
    // Applying is cheap next to a repaint, so what has arrived is applied in one round rather
    // than a call's share between two repaints, or a slow view would fall ever further behind
    // the stream. A round gets at least what the last paint took, or everything else since
    // the round before if that took longer (the paint of the round before may come in the
    // middle of this one), so records get no less time than frames however slow those are.
    // It runs in slices, each put back in the event queue behind whatever came meanwhile, so
    // that input waits a slice, not a round; the views hear of the moves once it is over.
    if (roundLeftMs <= 0) {
        const qint64 elsewhere = sinceCatchUp.isValid() ? sinceCatchUp.elapsed() : 0;
        // The least wins over the most: a slow machine's least may be set above it.
        roundLeftMs = std::max<qint64>(std::min<qint64>(std::max(elsewhere, scene.lastPaintMs()),
                                                        maxCatchUpBudgetMs),
                                       minCatchUpBudget);
        scene.holdRepaints(true);
    }
    const qint64 slice = std::min<qint64>(roundLeftMs, catchUpSliceMs);
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    // Keeping a record costs about half what applying it does: under a flood it is done on the
    // second core meanwhile, and the history is touched by nothing else until the end.
    HandOver<Arrived, 1>::runUsingBeside(
        floodWaiting(),
        [&](const KeepBeside &keep) {
            KeepingBeside beside{keep, {}};
            keepingBeside = &beside;
            while (more && !clock.hasExpired(slice))
                more = receiveAndApply() || pullFromKernel();
            // While the second core still keeps records: the moves' cells, settled in one go.
            scene.settleMoves();
            keepingBeside = nullptr;
            beside.flush();
        },
        [this](const Arrived &batch) { batch.keepIn(history); });
    roundLeftMs = more ? roundLeftMs - clock.elapsed() : 0;
    sinceCatchUp.start();
    if (roundLeftMs <= 0)
        scene.holdRepaints(false);
    if (more)
        scheduleCatchUp();
}

bool ReceiveDataFromServer::floodWaiting() const
{
    return history.budget() > 0
           && bufferedBytes() + (socket ? socket->bytesAvailable() : 0) >= floodBytes;
}

bool ReceiveDataFromServer::receiveAndApply()
{
    // Only what is there: read(n) sizes its result to n before reading, and a flood of tiny
    // arrivals would otherwise allocate the whole bound each time.
    if (socket && wantsMoreText()) {
        const qint64 room = qMax(0, maxBufferedBytes - bufferedBytes());
        receive(socket->read(qMin(socket->bytesAvailable(), room)));
    }
    return applyCompleteRecords();
}

bool ReceiveDataFromServer::pullFromKernel()
{
    // The socket reads from the kernel only when the event loop comes back to it, so a round
    // would end once the read-ahead is applied, while the simulator's backlog waits there:
    // records would get a fraction of the time frames get. Asked first, so that the socket
    // never times out. The kernel less than half full is a tick of a stream that is kept up
    // with, still arriving: taking it in the same round would only hold the next frame back.
    int waiting = 0;
    if (!socket || socket->bytesAvailable() > 0
        || ::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) != 0
        || waiting < kernelReceiveBytes)
        return false;
    const QScopedValueRollback<bool> pulling(pullingFromKernel, true);
    return socket->waitForReadyRead(0);
}

bool ReceiveDataFromServer::wantsMoreText() const
{
    // Text beyond a slice's worth only ages here; what waits in the kernel instead pushes back
    // on the simulator, which then sends each robot's newest. An unfinished record is always
    // read on, up to the bound that cuts an overlong one.
    return bufferedBytes() < readAheadBytes
           || receiveBuffer.indexOf(recordDelimiter, takenBytes) < 0;
}

bool ReceiveDataFromServer::applyCompleteRecords()
{
    RecordValues recordValues;
    // One call's records came in the same reads, a fraction of a millisecond apart: they share
    // an instant, which is read once rather than asked of the clock for each.
    const qint64 arrivedMs = scene.liveMs();
    return takeCompleteRecords([this, &recordValues, arrivedMs](std::string_view record) {
        applyRecordText(record, recordValues, arrivedMs);
    });
}

bool ReceiveDataFromServer::takeCompleteRecords(const std::function<void(std::string_view)> &take)
{
    std::string_view record;
    int pass = 0;
    for (; pass < recordsPerCall && nextRecord(receiveBuffer, takenBytes, recordDelimiter, record);
         ++pass)
        take(record);

    const bool recordsLeft = pass == recordsPerCall
                             && receiveBuffer.indexOf(recordDelimiter, takenBytes) >= 0;
    // Taken records leave the front of the buffer in one move once they are half of it,
    // rather than one move of everything behind them per call.
    if (takenBytes >= receiveBuffer.size() / 2) {
        receiveBuffer.remove(0, takenBytes);
        takenBytes = 0;
    }
    return recordsLeft || (socket && socket->bytesAvailable() > 0);
}

void ReceiveDataFromServer::receive(QByteArray block)
{
    // Peers that write fixed-size C buffers end their data with a zero byte.
    const int zero = block.indexOf('\0');
    if (zero >= 0)
        block.truncate(zero);

    if (resynchronising) {
        const int delimiter = block.indexOf(recordDelimiter);
        if (delimiter < 0)
            return;
        block.remove(0, delimiter + 1);
        resynchronising = false;
    }
    receiveBuffer.append(block);

    if (bufferedBytes() >= maxBufferedBytes
        && receiveBuffer.indexOf(recordDelimiter, takenBytes) < 0) {
        receiveBuffer.clear();
        takenBytes = 0;
        resynchronising = true;
    }
}

namespace {

// The numbers of a kept record's fields as parseRecordFields reads its text: those the walk
// read digit by digit are not read again.
int readKeptFields(const RecordFields &fields, RecordValues &values)
{
    const int count = int(std::min(fields.count(), values.size()));
    for (int index = 0; index < count; ++index) {
        const RecordFields::Field &field = fields.field(size_t(index));
        if (field.decimals != RecordFields::notANumber
            && decimalValue(field.mantissa, field.decimals, values[size_t(index)]))
            continue;
        const std::string_view text = fields.fieldText(size_t(index));
        values[size_t(index)] = readNumber(text.data(), text.data() + text.size());
    }
    return count;
}

} // namespace

bool ReceiveDataFromServer::readRecord(std::string_view record, RecordValues &recordValues,
                                       uint32_t &robotNumber)
{
    return checkRecord(record.empty() ? 0 : parseRecordFields(record, recordValues), recordValues,
                       robotNumber);
}

bool ReceiveDataFromServer::locateRecord(std::string_view record, RecordValues &recordValues,
                                         uint32_t &robotNumber)
{
    // Each terminator ends a field, as parseRecordFields reads them.
    const char *const begin = record.data();
    const char *const end = begin + record.size();
    const int fields = std::min(countFields(begin, end, numberTerminator), recordCapacity);
    readFields(begin, end, numberTerminator, recordValues.data(), protocol::Heading + 1);
    return checkRecord(fields, recordValues, robotNumber);
}

bool ReceiveDataFromServer::readRecord(const RecordHistory::Entry &entry,
                                       RecordValues &recordValues, uint32_t &robotNumber)
{
    if (!entry.fields)
        return readRecord(entry.text, recordValues, robotNumber);
    return checkRecord(readKeptFields(*entry.fields, recordValues), recordValues, robotNumber);
}

bool ReceiveDataFromServer::checkRecord(int fields, const RecordValues &recordValues,
                                        uint32_t &robotNumber)
{
    // A short record would leave positions undefined: drop it whole.
    if (fields < recordNumberCount)
        return false;
    const float number = recordValues[protocol::RobotNumber];
    if (!(number >= 0.0f) || number >= float(Viewer::maxRobots))
        return false;
    // A position or heading that is not finite would poison the scene's bounds for good.
    using namespace protocol;
    if (!std::isfinite(recordValues[X]) || !std::isfinite(recordValues[Y])
        || !std::isfinite(recordValues[Heading]))
        return false;
    robotNumber = uint32_t(number);
    return true;
}

void ReceiveDataFromServer::applyRecordText(std::string_view record, RecordValues &recordValues,
                                            qint64 now)
{
    uint32_t number = 0;
    if (!readRecord(record, recordValues, number))
        return;
    if (keepingBeside)
        keepingBeside->keep(now, number, record);
    else
        history.append(now, number, record);
    // While a past moment is shown, records are kept for the return to live, not shown; one
    // stamped no later than what the moment has applied is part of it (paused at the present).
    if (scene.isLive() || now <= appliedUntil)
        applyStamped(scene.robotAt(number), recordValues, now);
    ++appliedRecords;
}

void ReceiveDataFromServer::showMoment(qint64 ms)
{
    moveTo(ms);
    scene.setMoment(ms);
}

void ReceiveDataFromServer::showLive()
{
    if (scene.isLive())
        return;
    if (!history.isEmpty())
        moveTo(history.lastMs());
    scene.setMoment(std::nullopt);
}

void ReceiveDataFromServer::moveTo(qint64 ms)
{
    // Playing moves on by a frame at a time: the records in between are applied, while they
    // are fewer than a rebuild would apply. Anything else is rebuilt from the history, from
    // early enough to sample the trails on the way.
    const bool trails = scene.trails.anyOn();
    const qint64 trailSpan = Trails::samplesKept * Trails::sampleMs;
    const bool onward = !scene.isLive() && ms >= appliedUntil && trails == trailsSampled
                        && history.recordsWithin(appliedUntil + 1, ms)
                               < history.recordsWithin(trails ? ms - trailSpan : ms, ms)
                                     + scene.robots.size();
    if (!onward) {
        const qint64 from = trails ? ms - trailSpan : ms;
        rebuildAt(from);
        scene.trails.clearSamples();
        nextTrailSampleMs = from;
        trailsSampled = trails;
    }
    for (; trails && nextTrailSampleMs <= ms; nextTrailSampleMs += Trails::sampleMs) {
        // Nothing is known of robots before the oldest record kept.
        if (nextTrailSampleMs < history.firstMs())
            continue;
        applyKeptUntil(nextTrailSampleMs);
        scene.trails.sample(scene.robots, nextTrailSampleMs);
    }
    applyKeptUntil(ms);
    if (!onward)
        scene.parkStaleAt(ms);
    // Part of showing the moment, not of the frame after.
    scene.settleMoves();
}

namespace {

// A record of the history, read and checked.
struct KeptRecord
{
    qint64 ms = 0;
    uint32_t number = 0;
    RecordValues values;
};

// Reading the history's records (decoding and checking them) costs about what applying them
// does: beyond a few hundred, they are read on the second core while this one applies them.
// Counts of a span are guessed from its chunks, low where records come in bursts.
constexpr double recordsWorthAThread = 500;

// Puts every record `walk` visits that reads as one.
template <typename Walk>
HandOver<KeptRecord>::Make readingEach(const Walk &walk)
{
    return [walk](const HandOver<KeptRecord>::Put &put) {
        walk([&put](const RecordHistory::Entry &entry) {
            KeptRecord record;
            if (ReceiveDataFromServer::readRecord(entry, record.values, record.number)) {
                record.ms = entry.ms;
                put(std::move(record));
            }
        });
    };
}

} // namespace

void ReceiveDataFromServer::applyKeptUntil(qint64 ms)
{
    if (ms <= appliedUntil)
        return;
    const qint64 from = appliedUntil + 1;
    HandOver<KeptRecord>::run(history.recordsWithin(from, ms) > recordsWorthAThread,
                              readingEach([this, from, ms](const RecordHistory::Visit &visit) {
                                  history.forEachRecord(from, ms, visit);
                              }),
                              [this](KeptRecord &record) {
                                  applyStamped(scene.robotAt(record.number), record.values,
                                               record.ms);
                              });
    appliedUntil = ms;
}

void ReceiveDataFromServer::rebuildAt(qint64 ms)
{
    // Before the oldest kept, the oldest is what there is.
    appliedUntil = std::max(ms, history.firstMs());
    // Robots are moved straight to where they stood, not by way of the parking place.
    std::vector<bool> heardOf(size_t(scene.robots.size()));
    HandOver<KeptRecord>::run(scene.robots.size() > recordsWorthAThread,
                              readingEach([this, ms](const RecordHistory::Visit &visit) {
                                  history.forEachLatestAt(ms, visit);
                              }),
                              [this, &heardOf](KeptRecord &record) {
                                  applyStamped(scene.robotAt(record.number), record.values,
                                               record.ms);
                                  if (record.number >= heardOf.size())
                                      heardOf.resize(record.number + 1);
                                  heardOf[record.number] = true;
                              });
    scene.forgetRecordsExcept(heardOf);
}

void ReceiveDataFromServer::applyRecord(Robot *robot, const RecordValues &recordValues)
{
    applyStamped(robot, recordValues, scene.liveMs());
    ++appliedRecords;
}

void ReceiveDataFromServer::applyStamped(Robot *robot, const RecordValues &recordValues, qint64 ms)
{
    using namespace protocol;
    const auto integer = [&recordValues](Field field) {
        return toInt32(recordValues[size_t(field)]);
    };

    robot->hasData = true;
    robot->id = uint32_t(integer(RobotNumber));
    robot->setColor(integer(Red), integer(Green), integer(Blue));
    robot->x = recordValues[X];
    robot->y = recordValues[Y];
    robot->heading = recordValues[Heading];
    // 6.28, not 2 pi: the stream's rotation rule divides by 6.28, a full turn rounded to two
    // decimals, so 2 pi radians turn the figure about 360.18 degrees.
    robot->moveTo(QPointF(robot->x, robot->y), double(robot->heading) * 360.0 / 6.28 + 90.0);
    Robot::CarriedValues carried;
    for (int position = firstCarried; position < fieldCount; ++position)
        carried[size_t(position - firstCarried)] = carriedValue(recordValues, position);
    robot->setCarried(carried);
    // The instant, kept in UTC: local time would consult the time zone database per record.
    // Set in place once it is: a new date-time for every record cost about twice as much.
    if (robot->lastUpdate.timeSpec() == Qt::UTC)
        robot->lastUpdate.setMSecsSinceEpoch(ms);
    else
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void ReceiveDataFromServer::scheduleCatchUp()
{
    if (catchUpScheduled)
        return;
    catchUpScheduled = true;
    QMetaObject::invokeMethod(this, &ReceiveDataFromServer::catchUp, Qt::QueuedConnection);
}
