#pragma once

#include "link/recordstream.h"
#include "scene/viewer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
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
    // Records applied per call, so a flood never starves repaints and input.
    static constexpr int recordsPerCall = 100;
    // Received text waiting to be cut into records never exceeds this.
    static constexpr int maxBufferedBytes = 1 << 20;

    explicit ReceiveDataFromServer(QObject *parent = nullptr);
    ~ReceiveDataFromServer() override;

    // Blocks until connected (greeting written) or failed, at most connectTimeoutMs.
    // Any previous connection is closed first.
    bool connectToServer(const QString &address, int port);
    void disconnectFromServer();

    void applyRecord(Robot *robot, const RecordValues &recordValues);
    // Takes bytes exactly as if the socket had delivered them: what the socket path does
    // with them, without a socket (for fuzzing and replaying captured streams).
    void receiveBytes(const QByteArray &block);

    uint64_t appliedRecordCount() const { return appliedRecords; }
    // Received text not yet cut into records.
    int bufferedBytes() const { return receiveBuffer.size() - takenBytes; }

    Viewer scene;

public slots:
    void readTcpData();

private:
    void receive(QByteArray block);
    void applyCompleteRecords();
    void applyRecordText(std::string_view record, RecordValues &recordValues);
    void scheduleDrain();

    QTcpSocket *socket = nullptr;
    QByteArray receiveBuffer;
    // Records already taken from the front of receiveBuffer, not yet removed from it.
    int takenBytes = 0;
    // Set after an overlong text without '$': data is dropped up to the next '$'.
    bool resynchronising = false;
    bool drainScheduled = false;
    uint64_t appliedRecords = 0;
};
