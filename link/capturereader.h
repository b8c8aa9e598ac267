#pragma once

#include "link/capturefile.h"

#include <QFile>
#include <QString>

// Reads a capture file a chunk at a time, each checked as it is read: a capture may be larger
// than memory, and a reader that goes front to back needs only the chunk in hand.
class CaptureReader
{
public:
    explicit CaptureReader(const QString &path);

    // Opens the file and checks its first line; false, with error(), when it is no capture.
    bool open();
    // The next chunk; false at the end of the file, or where it is malformed, which error()
    // then says.
    bool next(CaptureChunk &chunk);
    // Empty while all read so far is sound.
    const QString &error() const { return failure; }

private:
    bool fail(qint64 offset, const QString &what);

    QString path;
    QFile file;
    qint64 chunkNumber = 1;
    qint64 lastMs = 0;
    QString failure;
};
