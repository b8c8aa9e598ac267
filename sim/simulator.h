#pragma once

#include "sim/capturewriter.h"
#include "sim/simoptions.h"
#include "sim/streamserver.h"

#include <QObject>

#include <memory>

class StreamSource;

// The whole companion program: a source of records, the server that streams them to
// every viewer, and optionally a capture of everything sent.
class Simulator : public QObject
{
    Q_OBJECT

public:
    explicit Simulator(QObject *parent = nullptr);
    ~Simulator() override;

    // Returns a one-line error when the simulator cannot run as asked.
    QString start(const SimOptions &options);
    // The port viewers connect to, once started (the one asked for, or the one given for 0).
    quint16 port() const { return server.serverPort(); }

private:
    void send(const QByteArray &bytes);

    StreamServer server;
    std::unique_ptr<StreamSource> source;
    CaptureWriter capture;
};
