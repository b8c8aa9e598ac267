#pragma once

#include "link/capturefile.h"
#include "sim/streamsource.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVector>

// Sends a capture again with its original timing, from the first viewer's arrival on.
class ReplaySource : public StreamSource
{
    Q_OBJECT

public:
    ReplaySource(const QString &path, bool loop, QObject *parent = nullptr);

    QString prepare() override;
    void begin() override;
    bool waitsForViewer() const override { return true; }
    QString describe() const override;

private:
    void sendDue();
    void waitUntil(qint64 dueMs);

    QString path;
    bool loop;
    QVector<CaptureChunk> chunks;
    int next = 0;
    qint64 passMs = 0;
    // When the pass being sent began, on `clock`.
    qint64 passStartMs = 0;
    QElapsedTimer clock;
    QTimer timer;
};
