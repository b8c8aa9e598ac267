#pragma once

#include "history/recordhistory.h"
#include "link/recordstream.h"
#include "scene/viewer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

class QTcpSocket;
class Robot;

// The link to the simulator: connects, greets once, and turns the received record
// stream into robot updates in the scene it holds.
class ReceiveDataFromServer : public QObject
{
    Q_OBJECT

public:
    // The one message the viewer ever sends: 44 bytes, no terminator.
    static const QByteArray greeting;
    static constexpr int connectTimeoutMs = 30000;
    // Records applied per call of readTcpData; more waiting are caught up through the event loop.
    static constexpr int recordsPerCall = 100;
    // How long one round of catching up may apply records before it lets repaints run: what
    // the last paint, or the rest since the last round, took, within these bounds. It applies
    // them in slices, with input handled between them.
    static constexpr int catchUpBudgetMs = 16;
    static constexpr int maxCatchUpBudgetMs = 500;
    static constexpr int catchUpSliceMs = 16;
    // Received text waiting to be cut into records never exceeds this.
    static constexpr int maxBufferedBytes = 4 << 20;
    // Received text read ahead of applying it, here and in the socket each.
    static constexpr int readAheadBytes = 1 << 20;
    // What the kernel may hold for the viewer; it takes twice this, half for its bookkeeping.
    static constexpr int kernelReceiveBytes = 512 << 10;
    // From this much waiting on, a catch-up keeps records on the second core.
    static constexpr int floodBytes = 64 << 10;

    explicit ReceiveDataFromServer(QObject *parent = nullptr);
    ~ReceiveDataFromServer() override;

    // Blocks until connected (greeting written) or failed, at most connectTimeoutMs.
    // Any previous connection is closed first.
    bool connectToServer(const QString &address, int port);
    void disconnectFromServer();

    void applyRecord(Robot *robot, const RecordValues &recordValues);
    // Rebuilds the scene as it stood at `ms` from the history, and keeps it so while records
    // go on arriving (kept, not shown) until showLive.
    void showMoment(qint64 ms);
    // Back to the latest of every robot, and to showing records as they arrive.
    void showLive();
    // Ends any connection and takes a capture file's records as the history, timed so that
    // its last chunk arrived now, then shows its first moment. A malformed file changes
    // nothing; returns why it was refused, or an empty text.
    QString openCapture(const QString &path);
    // Where the capture opened last has its time 0, on the scene's clock.
    qint64 captureOriginMs() const { return captureOrigin; }
    // Takes bytes exactly as if the socket had delivered them: what the socket path does
    // with them, without a socket (for fuzzing and replaying captured streams).
    void receiveBytes(const QByteArray &block);

    // Cuts a captured chunk into records as the socket path would, after what the chunks before
    // left unfinished, and hands each to `take`, neither applied nor kept: for going through
    // a capture of any length front to back. disconnectFromServer drops what is left over.
    void takeRecordsOf(const QByteArray &chunk, const std::function<void(std::string_view)> &take);
    // Applies a record read by readRecord to its robot as received at `ms`, on the scene's clock.
    void applyStamped(Robot *robot, const RecordValues &recordValues, qint64 ms);

    // Reads and checks a record; false for one that cannot be applied.
    static bool readRecord(std::string_view record, RecordValues &recordValues,
                           uint32_t &robotNumber);
    // The same, reading only the numbers that place the robot (its number, X, Y and heading)
    // and counting the others: where a survey of a capture needs no more.
    static bool locateRecord(std::string_view record, RecordValues &recordValues,
                             uint32_t &robotNumber);
    // The same for a record of the history, its numbers taken as the walk read them.
    static bool readRecord(const RecordHistory::Entry &entry, RecordValues &recordValues,
                           uint32_t &robotNumber);

    uint64_t appliedRecordCount() const { return appliedRecords; }
    // A machine much slower than usual (a sanitizer build) may need a longer least budget.
    void setMinCatchUpBudgetMs(int ms) { minCatchUpBudget = ms; }
    // The socket of the latest connection or attempt; null before the first and after a
    // disconnect. For showing the link's state, never for reading.
    const QTcpSocket *connection() const { return socket; }
    // Received text not yet cut into records.
    int bufferedBytes() const { return receiveBuffer.size() - takenBytes; }

    Viewer scene;
    // Every record applied, with its instant: what past moments are rebuilt from.
    RecordHistory history;

public slots:
    void readTcpData();

private:
    // Records received live, on their way to the history.
    struct Arrived;
    using KeepBeside = std::function<void(Arrived &&batch)>;
    // Where records go while a catch-up keeps them on the second core: a batch filled here,
    // handed over each time it is full.
    struct KeepingBeside;

    // Checks a record read into `recordValues` (`fields` of them); false for one that cannot
    // be applied.
    static bool checkRecord(int fields, const RecordValues &recordValues, uint32_t &robotNumber);
    void catchUp();
    // Whether what waits to be applied is worth keeping on the second core beside applying it.
    bool floodWaiting() const;
    // Both return whether complete records or unread bytes are still waiting.
    bool receiveAndApply();
    bool applyCompleteRecords();
    bool wantsMoreText() const;
    // Brings what the kernel holds for the socket into it, without the event loop; false when
    // it holds less than a read-ahead.
    bool pullFromKernel();
    bool takeCompleteRecords(const std::function<void(std::string_view record)> &take);
    // Reads the records of a capture that starts at `startMs` into the history; false, with
    // `error`, when the file cannot be read whole.
    bool keepCapture(const QString &path, qint64 startMs, QString &error);
    void receive(QByteArray block);
    // Applies and keeps a record that arrived at `now`, on the scene's clock.
    void applyRecordText(std::string_view record, RecordValues &recordValues, qint64 now);
    void moveTo(qint64 ms);
    void rebuildAt(qint64 ms);
    void applyKeptUntil(qint64 ms);
    void clearReceived();
    void scheduleCatchUp();

    QTcpSocket *socket = nullptr;
    QByteArray receiveBuffer;
    // Records already taken from the front of receiveBuffer, not yet removed from it.
    int takenBytes = 0;
    // Set after an overlong text without '$': data is dropped up to the next '$'.
    bool resynchronising = false;
    bool catchUpScheduled = false;
    bool pullingFromKernel = false;
    // Set while a catch-up keeps records on the second core: where each record goes instead
    // of into the history, which then is that core's alone until the catch-up ends.
    KeepingBeside *keepingBeside = nullptr;
    int minCatchUpBudget = catchUpBudgetMs;
    // Since the last slice of catching up ended, and what is left of the round under way.
    QElapsedTimer sinceCatchUp;
    qint64 roundLeftMs = 0;
    uint64_t appliedRecords = 0;
    qint64 captureOrigin = 0;
    // While a past moment is shown: the instant up to which kept records are applied, and
    // the next instant the trails (if they were on when it was rebuilt) are sampled at.
    qint64 appliedUntil = 0;
    qint64 nextTrailSampleMs = 0;
    bool trailsSampled = false;
};
