/*
 * Relays another simulator's stream as it comes off the socket, in chunks that may cut records
 * anywhere; StreamServer::broadcast joins them again. The upstream's disconnection ends this
 * stream too.
 */
#include "sim/tapsource.h"

#include "sim/viewerconnection.h"

TapSource::TapSource(const QString &host, quint16 port, QObject *parent)
    : StreamSource(parent)
    , host(host)
    , port(port)
{
    connect(&upstream, &QTcpSocket::readyRead, this,
            [this] { emit bytesReady(upstream.readAll()); });
    connect(&upstream, &QTcpSocket::disconnected, this, &StreamSource::finished);
}

QString TapSource::prepare()
{
    upstream.connectToHost(host, port);
    // Blocks until connected or timed out, so that a failure can be returned as the error of
    // start().
    if (!upstream.waitForConnected(connectTimeoutMs))
        return QStringLiteral("cannot tap %1:%2: %3")
            .arg(host)
            .arg(port)
            .arg(upstream.errorString());
    upstream.write(ViewerConnection::expectedGreeting);
    return QString();
}

QString TapSource::describe() const
{
    return QStringLiteral("relaying %1:%2").arg(host).arg(port);
}
