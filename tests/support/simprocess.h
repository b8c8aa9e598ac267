#pragma once

#include "support/records.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>

// velmora-sim run as a real process on a free port, with its log at hand.
class SimProcess
{
public:
    ~SimProcess()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    // Starts the simulator and waits for it to listen; returns false if it does not.
    bool start(const QStringList &arguments)
    {
        process.start(QStringLiteral(SIM_PATH), QStringList{"--port", "0"} + arguments);
        return waitForLog(QStringLiteral("listening on"));
    }

    // Polls the log for the text; the limit only stops a run that went wrong, so it is wide
    // enough for a loaded machine under the sanitizers.
    bool waitForLog(const QString &text, int timeoutMs = 60000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!log().contains(text)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
        }
        return true;
    }

    QString log()
    {
        logText += QString::fromLocal8Bit(process.readAllStandardError());
        return logText;
    }

    quint16 port()
    {
        const auto match = QRegularExpression(QStringLiteral("listening on [^ ]*:(\\d+)"))
                               .match(log());
        return quint16(match.captured(1).toUInt());
    }

    // Resident memory of the simulator, in KiB.
    qint64 residentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s*(\\d+)"))
                               .match(QString::fromLatin1(status.readAll()));
        return match.captured(1).toLongLong();
    }

    QProcess process;

private:
    QString logText;
};

// A viewer as the simulator sees one: greets, then collects what arrives.
class TestViewer
{
public:
    bool connect(quint16 port, const QByteArray &greeting = records::greeting())
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(greeting);
        return socket.waitForBytesWritten(5000);
    }

    // Collects for the given time, or until the simulator closes the connection.
    QByteArray collect(int ms)
    {
        collectUntil([] { return false; }, ms);
        return received;
    }

    // Collects until `enough` holds of what was received, the connection closes or the time
    // runs out; returns whether `enough` held.
    template <typename Predicate>
    bool collectUntil(Predicate enough, int timeoutMs = 120000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!enough() && !deadline.hasExpired()
               && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50))))
                received += socket.readAll();
        }
        received += socket.readAll();
        return enough();
    }

    QTcpSocket socket;
    QByteArray received;
};
