#include "sim/viewerconnection.h"

#include "sim/simlog.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>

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
    // Whatever the kernel takes now is not a backlog: a tick at the cap can come before the event
    // loop has moved the last one on, to a viewer that kept up. Holding its records would cost
    // more than making them.
    if (heldOrder.empty())
        socket->flush();
    if (heldOrder.empty() && socket->bytesToWrite() < backlogLimit)
        socket->write(records);
    else
        hold(records);
}

void ViewerConnection::hold(const QByteArray &records)
{
    const std::string_view all(records.constData(), size_t(records.size()));
    size_t start = 0;
    while (start < all.size()) {
        const size_t delimiter = all.find(protocol::recordDelimiter, start);
        const size_t end = delimiter == std::string_view::npos ? all.size() : delimiter + 1;
        holdRecord(all.substr(start, end - start));
        start = end;
    }
}

void ViewerConnection::holdRecord(std::string_view record)
{
    const int slot = slotOf(record);
    if (slot < 0)
        return;
    Slot &held = robotSlots[size_t(slot)];
    if (held.length == 0)
        heldOrder.push_back(slot);
    // A newer record replaces the held one.
    heldBytes += int(record.size()) - held.length;
    held = {int(heldText.size()), int(record.size())};
    heldText.append(record.data(), int(record.size()));
    compactHeld();
}

int ViewerConnection::slotOf(std::string_view record)
{
    // The robot number leads the record. The simulator's own are plain numbers, a robot's slot
    // its number; any other text (a replayed capture may hold anything) is looked up.
    const size_t terminator = record.find(protocol::numberTerminator);
    const QByteArray robot = QByteArray::fromRawData(record.data(),
                                                     int(record.substr(0, terminator).size()))
                                 .trimmed();
    const int number = plainRobotNumber(robot);
    if (number >= 0) {
        if (robotSlots.size() < protocol::maxRobots)
            robotSlots.resize(protocol::maxRobots);
        return number;
    }
    const auto found = slotIndex.constFind(robot);
    if (found != slotIndex.constEnd())
        return *found;
    if (slotIndex.size() >= maxHeldRecords) {
        robotsRefused = true;
        return -1;
    }
    const int slot = int(std::max<size_t>(robotSlots.size(), protocol::maxRobots));
    // A deep copy: the record's text is not kept.
    slotIndex.insert(QByteArray(robot.constData(), robot.size()), slot);
    robotSlots.resize(size_t(slot) + 1);
    return slot;
}

int ViewerConnection::plainRobotNumber(const QByteArray &robot)
{
    // Up to five digits, so that it cannot overflow.
    if (robot.isEmpty() || robot.size() > 5)
        return -1;
    int number = 0;
    for (const char digit : robot) {
        if (digit < '0' || digit > '9')
            return -1;
        number = number * 10 + (digit - '0');
    }
    return number < int(protocol::maxRobots) ? number : -1;
}

void ViewerConnection::compactHeld()
{
    if (heldText.size() < 2 * heldBytes + (1 << 20))
        return;
    QByteArray kept;
    kept.reserve(heldBytes);
    for (const int slot : heldOrder) {
        Slot &held = robotSlots[size_t(slot)];
        const int offset = int(kept.size());
        kept.append(heldText.constData() + held.offset, held.length);
        held.offset = offset;
    }
    heldText = kept;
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
    if (heldOrder.empty())
        return;
    QByteArray records;
    records.reserve(heldBytes);
    for (const int slot : heldOrder) {
        Slot &held = robotSlots[size_t(slot)];
        records.append(heldText.constData() + held.offset, held.length);
        held = {};
    }
    heldOrder.clear();
    heldText.clear();
    heldBytes = 0;
    // Robots of a stream that names them without end are not remembered without end.
    if (robotsRefused) {
        slotIndex.clear();
        robotSlots.resize(std::min<size_t>(robotSlots.size(), protocol::maxRobots));
        robotsRefused = false;
    }
    socket->write(records);
}
