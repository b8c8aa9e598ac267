#pragma once

#include <QLabel>
#include <QTimer>

#include <cstdint>

class QTcpSocket;
class ReceiveDataFromServer;

// The link's state in a word or two, each in its own colour: receiving, silent for a while,
// closed by the server, or not connected. Read from the link's socket and record count.
class LinkStatus : public QLabel
{
    Q_OBJECT

public:
    enum class State { NotConnected, Receiving, Silent, ClosedByServer };

    static constexpr int refreshMs = 500;
    // A stream quiet for this long is said to have no data.
    static constexpr int silentAfterMs = 2000;

    explicit LinkStatus(const ReceiveDataFromServer *link, QWidget *parent = nullptr);

    void refresh();
    State state() const { return current; }

private:
    void display(State state, const QString &text);

    const ReceiveDataFromServer *link;
    QTimer timer;
    // The connection whose silence is counted, and when its last record (or itself) came.
    const QTcpSocket *counted = nullptr;
    uint64_t recordsAtLastData = 0;
    qint64 lastDataMs = 0;
    State current = State::NotConnected;
};
