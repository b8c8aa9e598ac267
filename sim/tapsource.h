#pragma once

#include "sim/streamsource.h"

#include <QTcpSocket>

// Connects to another simulator as a viewer would, greeting included, and relays its stream.
class TapSource : public StreamSource
{
    Q_OBJECT

public:
    TapSource(const QString &host, quint16 port, QObject *parent = nullptr);

    QString prepare() override;
    QString describe() const override;

    static constexpr int connectTimeoutMs = 10000;

private:
    QString host;
    quint16 port;
    QTcpSocket upstream;
};
