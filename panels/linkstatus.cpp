/*
 * Polls the link on a timer and shows its state as coloured text. refresh compares the socket and
 * the record count with those it saw last to time the silence, chooses a state from that and the
 * socket, and hands it to display.
 */
#include "panels/linkstatus.h"

#include "link/receivedatafromserver.h"

#include <QTcpSocket>

namespace {

QColor colourOf(LinkStatus::State state)
{
    // Dark enough to read on the default light palette, and apart from one another.
    switch (state) {
    case LinkStatus::State::Receiving:
        return QColor(0x1a, 0x7f, 0x37);
    case LinkStatus::State::Silent:
        return QColor(0x9a, 0x67, 0x00);
    case LinkStatus::State::ClosedByServer:
        return QColor(0xc0, 0x1c, 0x28);
    case LinkStatus::State::NotConnected:
        break;
    }
    return QColor(0x57, 0x60, 0x6a);
}

} // namespace

LinkStatus::LinkStatus(const ReceiveDataFromServer *link, QWidget *parent)
    : QLabel(parent)
    , link(link)
{
    connect(&timer, &QTimer::timeout, this, &LinkStatus::refresh);
    timer.start(refreshMs);
    refresh();
}

void LinkStatus::refresh()
{
    const QTcpSocket *socket = link->connection();
    const qint64 now = link->scene.liveMs();
    // A new connection starts its silence afresh; so does every record.
    if (socket != counted || link->appliedRecordCount() != recordsAtLastData) {
        counted = socket;
        recordsAtLastData = link->appliedRecordCount();
        // The time of the refresh that noticed the change, not of the record itself, so the
        // silence may be counted about one interval short.
        lastDataMs = now;
    }

    if (socket && socket->state() == QAbstractSocket::ConnectedState) {
        // After 2600 ms without a record the limit of 2000 ms is passed, and the text says 2 s,
        // the division dropping the fraction.
        const qint64 silentMs = now - lastDataMs;
        if (silentMs < silentAfterMs)
            display(State::Receiving, tr("receiving"));
        else
            display(State::Silent, tr("no data for %1 s").arg(silentMs / 1000));
    } else if (socket && socket->error() == QAbstractSocket::RemoteHostClosedError) {
        display(State::ClosedByServer, tr("closed by the server"));
    } else {
        // Never connected, a failed attempt, or disconnected by the user.
        display(State::NotConnected, tr("not connected"));
    }
}

void LinkStatus::display(State state, const QString &text)
{
    // The text is compared too, because the seconds go on counting while the state stays Silent.
    if (state != current || text != this->text()) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, colourOf(state));
        setPalette(colours);
        setText(text);
    }
    current = state;
}
