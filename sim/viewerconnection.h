#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVector>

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
    void flushHeld();
    void writeHeld();

    QTcpSocket *socket;
    int number;
    QByteArray greeting;
    bool greetingJudged = false;
    QVector<QByteArray> held;
    QHash<QByteArray, int> heldIndex;
};
