#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Where the simulator's stream comes from: its own swarm, a capture file or another simulator.
class StreamSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Gets ready to produce bytes; returns a one-line error when it cannot.
    virtual QString prepare() = 0;
    // Starts producing; called once the first viewer is there, for sources that wait for one.
    virtual void begin() {}
    virtual bool waitsForViewer() const { return false; }
    virtual QString describe() const = 0;

signals:
    void bytesReady(const QByteArray &bytes);
    void finished();
};
