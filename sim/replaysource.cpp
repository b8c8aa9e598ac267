#include "sim/replaysource.h"

namespace {

// A capture made within one millisecond has no pace of its own: looped, it comes again as the
// simulator's ticks would at its default rate.
constexpr qint64 instantCapturePassMs = 50;

} // namespace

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
    // A pass lasts the capture's span and one mean gap between its chunks, so that a loop keeps
    // its pace across the seam rather than sending the last and first chunks together.
    const qint64 span = chunks.last().ms - chunks.first().ms;
    passMs = span > 0 ? span + span / (chunks.size() - 1) : instantCapturePassMs;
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
    passStartMs = 0;
    clock.start();
    sendDue();
}

void ReplaySource::sendDue()
{
    const qint64 offset = chunks.first().ms;
    while (next < chunks.size() && passStartMs + chunks[next].ms - offset <= clock.elapsed())
        emit bytesReady(chunks[next++].bytes);
    if (next < chunks.size()) {
        waitUntil(passStartMs + chunks[next].ms - offset);
        return;
    }
    if (!loop) {
        emit finished();
        return;
    }
    // The next pass waits for the timer, so that what was sent leaves meanwhile; a pass that
    // fell behind is not made up for by the next, which starts at once.
    next = 0;
    passStartMs = qMax(passStartMs + passMs, clock.elapsed());
    waitUntil(passStartMs);
}

void ReplaySource::waitUntil(qint64 dueMs)
{
    timer.start(int(qMax<qint64>(0, dueMs - clock.elapsed())));
}
