#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class ViewerConnection;

// Accepts any number of viewers and sends each of them the stream.
class StreamServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit StreamServer(QObject *parent = nullptr);

    // Queues stream bytes for every viewer; records are passed on once their '$' has come.
    void broadcast(const QByteArray &bytes);
    int viewerCount() const { return viewers.size(); }
    // Passes on what is left, lets every viewer receive it, then closes them all.
    void finish();

signals:
    void firstViewerArrived();
    void allViewersClosed();

private:
    void acceptViewers();
    void sendToViewers(const QByteArray &bytes);

    QList<ViewerConnection *> viewers;
    QByteArray unfinishedRecord;
    int viewersSeen = 0;
};
