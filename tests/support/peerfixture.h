#pragma once

#include "link/receivedatafromserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

// An in-process simulator on a free loopback port, for driving the real link.
class PeerFixture
{
public:
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }

    // Connects the link to this peer and takes the peer's end of the connection.
    bool connect(ReceiveDataFromServer &link)
    {
        if (!link.connectToServer(QStringLiteral("127.0.0.1"), port()))
            return false;
        if (!server.waitForNewConnection(5000))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }

    // Writes from the server side and waits until the bytes have left the peer. More than
    // the kernel buffers hold needs the link to read meanwhile, so events run for the rest.
    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->waitForBytesWritten(1000);
        QDeadlineTimer deadline(60000);
        while (peer->bytesToWrite() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            peer->waitForBytesWritten(10);
        }
    }

    // Waits until the link's socket has signalled new data (the link has read it by then).
    static bool waitForArrival(ReceiveDataFromServer &link, int timeoutMs = 5000)
    {
        QSignalSpy arrived(clientSocket(link), &QTcpSocket::readyRead);
        return arrived.wait(timeoutMs);
    }

    // A loopback port on which nothing listens, so that connecting is refused at once.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    static QTcpSocket *clientSocket(ReceiveDataFromServer &link)
    {
        const auto sockets = link.findChildren<QTcpSocket *>();
        return sockets.isEmpty() ? nullptr : sockets.last();
    }

    QTcpServer server;
    QTcpSocket *peer = nullptr;
};
