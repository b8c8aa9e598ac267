/*
 * Writes single capture entries and reads whole captures through CaptureReader, either handing
 * chunks to a callback or collecting them.
 */
#include "link/capturefile.h"

#include "link/capturereader.h"

const QByteArray captureMagicLine("VELMORA-CAPTURE 1\n");

QByteArray captureEntry(qint64 ms, const QByteArray &bytes)
{
    return QByteArray::number(ms) + ' ' + QByteArray::number(bytes.size()) + '\n' + bytes + '\n';
}

bool readCapture(const QString &path, const CaptureVisit &visit, QString &error)
{
    CaptureReader reader(path);
    if (!reader.open()) {
        error = reader.error();
        return false;
    }
    CaptureChunk chunk;
    while (reader.next(chunk))
        visit(chunk.ms, chunk.bytes);
    // The loop ends alike at the end of the file and at a malformed chunk; the reader's error,
    // empty on success, tells which.
    error = reader.error();
    return error.isEmpty();
}

bool loadCapture(const QString &path, QVector<CaptureChunk> &chunks, QString &error)
{
    return readCapture(
        path,
        [&chunks](qint64 ms, const QByteArray &bytes) {
            chunks.append({ms, bytes});
        },
        error);
}
