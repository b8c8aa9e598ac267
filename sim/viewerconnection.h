#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <string_view>
#include <vector>

class QTcpSocket;

// One connected viewer: checks its greeting, then takes the stream. A viewer that
// falls behind gets only the latest record of each robot, so its backlog is bounded.
class ViewerConnection : public QObject
{
    Q_OBJECT

public:
    static const QByteArray expectedGreeting;
    // Unsent bytes a viewer may have queued before records start being coalesced.
    static constexpr qint64 backlogLimit = 256 * 1024;
    // Most robots whose latest record is held for a lagging viewer.
    static constexpr int maxHeldRecords = int(protocol::maxRobots);

    ViewerConnection(QTcpSocket *socket, int number, QObject *parent);

    // Sends complete '$'-terminated records.
    void send(const QByteArray &records);
    // Sends what is still held, then closes once everything has gone out.
    void close();

signals:
    void left(ViewerConnection *viewer);

private:
    void readGreeting();
    void hold(const QByteArray &records);
    void holdRecord(std::string_view record);
    // The slot of the robot a record is of, or -1 when as many robots are held as may be.
    int slotOf(std::string_view record);
    // The number a robot's text plainly is, or -1.
    static int plainRobotNumber(const QByteArray &robot);
    // Drops the texts of records replaced since, once they are most of what is kept.
    void compactHeld();
    void flushHeld();
    void writeHeld();

    // Where a robot's held record lies in `heldText`; empty when none is held.
    struct Slot
    {
        int offset = 0;
        int length = 0;
    };

    QTcpSocket *socket;
    int number;
    QByteArray greeting;
    bool greetingJudged = false;
    // Held records are appended here as they come, a robot's newer one after its older, so
    // that holding copies a record once and allocates nothing of its own.
    QByteArray heldText;
    int heldBytes = 0;
    std::vector<Slot> robotSlots;
    // The slots with a record held, in the order their robots were first held.
    std::vector<int> heldOrder;
    // The slot of a robot whose number is not plainly one, by its text, kept from one batch of
    // held records to the next; past the robots' own slots.
    QHash<QByteArray, int> slotIndex;
    bool robotsRefused = false;
};
