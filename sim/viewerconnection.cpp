#include "sim/viewerconnection.h"

#include "sim/simlog.h"

#include <QHostAddress>
#include <QTcpSocket>

const QByteArray ViewerConnection::expectedGreeting(protocol::greeting.data(),
                                                    int(protocol::greeting.size()));

ViewerConnection::ViewerConnection(QTcpSocket *socket, int number, QObject *parent)
    : QObject(parent)
    , socket(socket)
    , number(number)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &ViewerConnection::readGreeting);
    connect(socket, &QTcpSocket::bytesWritten, this, &ViewerConnection::flushHeld);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        simLog(QStringLiteral("viewer %1 left").arg(this->number));
        emit left(this);
    });
    simLog(QStringLiteral("viewer %1 connected from %2:%3")
               .arg(number)
               .arg(socket->peerAddress().toString())
               .arg(socket->peerPort()));
}

void ViewerConnection::readGreeting()
{
    const QByteArray incoming = socket->readAll();
    if (greetingJudged)
        return; // a viewer sends nothing after its greeting; ignore whatever comes
    greeting += incoming;
    const int compared = qMin(greeting.size(), expectedGreeting.size());
    if (greeting.left(compared) != expectedGreeting.left(compared)) {
        greetingJudged = true;
        simLog(QStringLiteral("viewer %1 greeting mismatch: \"%2\" (streaming anyway)")
                   .arg(number)
                   .arg(QString::fromLatin1(greeting.left(64).toPercentEncoding(" ;:.-_"))));
    } else if (greeting.size() >= expectedGreeting.size()) {
        greetingJudged = true;
        simLog(QStringLiteral("viewer %1 greeting ok (%2 bytes)")
                   .arg(number)
                   .arg(expectedGreeting.size()));
    }
}

void ViewerConnection::send(const QByteArray &records)
{
    if (held.isEmpty() && socket->bytesToWrite() < backlogLimit)
        socket->write(records);
    else
        hold(records);
}

void ViewerConnection::hold(const QByteArray &records)
{
    int start = 0;
    while (start < records.size()) {
        int end = records.indexOf(protocol::recordDelimiter, start);
        end = end < 0 ? records.size() : end + 1;
        const QByteArray record = records.mid(start, end - start);
        // The robot number leads the record; a newer record replaces the held one.
        const QByteArray robot = record.left(record.indexOf(protocol::numberTerminator)).trimmed();
        const auto found = heldIndex.constFind(robot);
        if (found != heldIndex.constEnd()) {
            held[*found] = record;
        } else if (held.size() < maxHeldRecords) {
            heldIndex.insert(robot, held.size());
            held.append(record);
        }
        start = end;
    }
}

void ViewerConnection::close()
{
    writeHeld();
    socket->disconnectFromHost();
}

void ViewerConnection::flushHeld()
{
    if (socket->bytesToWrite() < backlogLimit / 2)
        writeHeld();
}

void ViewerConnection::writeHeld()
{
    if (held.isEmpty())
        return;
    QByteArray records;
    for (const QByteArray &record : qAsConst(held))
        records += record;
    held.clear();
    heldIndex.clear();
    socket->write(records);
}
