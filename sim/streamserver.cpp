/*
 * Collects the source's chunks until a delimiter arrives and passes whole records to the current
 * viewers, so that one who joins between two broadcasts normally starts at a record's beginning.
 * Viewers are added as they connect and removed when they report that they left. finish() stops
 * listening, and the last departure after that emits allViewersClosed.
 */
#include "sim/streamserver.h"

#include "link/protocol.h"
#include "sim/viewerconnection.h"

#include <QTcpSocket>

namespace {

// Text without '$' is passed on as it is once it grows this long, rather than held without end.
constexpr int maxUnfinishedRecord = 1 << 20;

} // namespace

StreamServer::StreamServer(QObject *parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &StreamServer::acceptViewers);
}

void StreamServer::acceptViewers()
{
    // One newConnection signal may stand for several waiting sockets, so all are taken.
    while (QTcpSocket *socket = nextPendingConnection()) {
        auto *viewer = new ViewerConnection(socket, ++viewersSeen, this);
        connect(viewer, &ViewerConnection::left, this, [this](ViewerConnection *gone) {
            viewers.removeOne(gone);
            // Deleted later because the viewer is still emitting the signal that led here.
            gone->deleteLater();
            if (viewers.isEmpty() && !isListening())
                emit allViewersClosed();
        });
        // Added before the signal below: a replay sends its first chunks from within it, and this
        // viewer must get them.
        viewers.append(viewer);
        if (viewersSeen == 1)
            emit firstViewerArrived();
    }
}

void StreamServer::broadcast(const QByteArray &bytes)
{
    unfinishedRecord += bytes;
    const int lastDelimiter = unfinishedRecord.lastIndexOf(protocol::recordDelimiter);
    QByteArray complete;
    // With "12$34" held, "12$" goes out and "34" waits for the next chunk.
    if (lastDelimiter >= 0) {
        complete = unfinishedRecord.left(lastDelimiter + 1);
        unfinishedRecord.remove(0, lastDelimiter + 1);
    } else if (unfinishedRecord.size() >= maxUnfinishedRecord) {
        complete.swap(unfinishedRecord);
    }
    sendToViewers(complete);
}

void StreamServer::finish()
{
    // Closing first keeps new viewers out and makes isListening() false, which the handler of left
    // needs to report the last departure.
    close();
    sendToViewers(unfinishedRecord);
    unfinishedRecord.clear();
    if (viewers.isEmpty()) {
        emit allViewersClosed();
        return;
    }
    for (ViewerConnection *viewer : qAsConst(viewers))
        viewer->close();
}

void StreamServer::sendToViewers(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    for (ViewerConnection *viewer : qAsConst(viewers))
        viewer->send(bytes);
}
