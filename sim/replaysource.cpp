#include "sim/replaysource.h"

ReplaySource::ReplaySource(const QString &path, bool loop, QObject *parent)
    : StreamSource(parent)
    , path(path)
    , loop(loop)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &ReplaySource::sendDue);
}

QString ReplaySource::prepare()
{
    QString error;
    if (!loadCapture(path, chunks, error))
        return error;
    if (chunks.isEmpty())
        return QStringLiteral("%1: the capture holds no data").arg(path);
    return QString();
}

QString ReplaySource::describe() const
{
    return QStringLiteral("replaying %1 (%2 chunks, %3 ms%4)")
        .arg(path)
        .arg(chunks.size())
        .arg(chunks.last().ms)
        .arg(loop ? QStringLiteral(", looping") : QString());
}

void ReplaySource::begin()
{
    next = 0;
    clock.start();
    sendDue();
}

void ReplaySource::sendDue()
{
    const qint64 offset = chunks.first().ms;
    while (next < chunks.size() && chunks[next].ms - offset <= clock.elapsed())
        emit bytesReady(chunks[next++].bytes);
    if (next < chunks.size()) {
        timer.start(int(chunks[next].ms - offset - clock.elapsed()));
    } else if (loop) {
        begin();
    } else {
        emit finished();
    }
}
