/*
 * Streams a span of records into a capture file, gathering them in a buffer that is written out
 * whenever the instant changes.
 */
#include "history/historycapture.h"

#include "history/recordhistory.h"
#include "link/capturefile.h"
#include "link/protocol.h"

#include <QSaveFile>

bool saveHistoryCapture(const RecordHistory &history, qint64 fromMs, qint64 toMs,
                        const QString &path, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write capture file %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(captureMagicLine);
    QByteArray chunk;
    qint64 chunkMs = fromMs;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            file.write(captureEntry(chunkMs - fromMs, chunk));
        chunk.clear();
    };
    history.forEachRecord(fromMs, toMs, [&](const RecordHistory::Entry &entry) {
        // Flushed before chunkMs moves on, since flush stamps the chunk with it: from 1000,
        // records at 1000, 1000 and 1020 give chunks at 0 and 20.
        if (entry.ms != chunkMs)
            flush();
        chunkMs = entry.ms;
        chunk.append(entry.text.data(), int(entry.text.size()));
        chunk.append(protocol::recordDelimiter);
    });
    // No later record follows to push out the last instant's chunk.
    flush();
    // A write that failed earlier makes commit fail too, so the writes go unchecked.
    if (!file.commit()) {
        error = QStringLiteral("cannot write capture file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
