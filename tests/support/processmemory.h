/*
 * Each call takes a fresh reading and keeps nothing, so growth shows only by comparing calls.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// Resident memory and open file descriptors of this process, from /proc.
namespace processmemory {

inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s*(\\d+)"))
                           .match(QString::fromLatin1(status.readAll()));
    // With no VmRSS match this returns 0, not -1.
    return match.captured(1).toLongLong();
}

inline int openFileDescriptors()
{
    // System keeps links to sockets and pipes, whose targets are not existing paths.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                   .size());
}

} // namespace processmemory
