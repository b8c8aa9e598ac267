#include "link/capturefile.h"

#include <QFile>

const QByteArray captureMagicLine("VELMORA-CAPTURE 1\n");

namespace {

bool readDecimal(const QByteArray &text, qint64 &value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    value = text.toLongLong();
    return true;
}

} // namespace

QByteArray captureEntry(qint64 ms, const QByteArray &bytes)
{
    return QByteArray::number(ms) + ' ' + QByteArray::number(bytes.size()) + '\n' + bytes + '\n';
}

bool readCapture(const QString &path, const CaptureVisit &visit, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read capture file %1: %2").arg(path, file.errorString());
        return false;
    }
    qint64 chunk = 1;
    const auto fail = [&](qint64 offset, const QString &what) {
        error = QStringLiteral("%1: byte %2 (chunk %3): %4")
                    .arg(path)
                    .arg(offset)
                    .arg(chunk)
                    .arg(what);
        return false;
    };
    if (file.read(captureMagicLine.size()) != captureMagicLine)
        return fail(0, QStringLiteral("not a capture file (no 'VELMORA-CAPTURE 1' line)"));

    // Read as it goes, a chunk at a time: a capture may be larger than memory.
    qint64 lastMs = 0;
    for (; !file.atEnd(); ++chunk) {
        const qint64 at = file.pos();
        // Two numbers of at most 18 digits, a space and the newline.
        const QByteArray line = file.readLine(40);
        const QList<QByteArray> header = line.chopped(line.endsWith('\n') ? 1 : 0).split(' ');
        qint64 ms = 0;
        qint64 length = 0;
        if (!line.endsWith('\n') || header.size() != 2 || !readDecimal(header[0], ms)
            || !readDecimal(header[1], length))
            return fail(at, QStringLiteral("expected a '<ms> <length>' line"));
        if (ms < lastMs)
            return fail(at, QStringLiteral("time goes backwards"));
        const qint64 bytesStart = file.pos();
        if (length > file.size() - bytesStart - 1)
            return fail(bytesStart, QStringLiteral("chunk of %1 bytes is cut short").arg(length));
        const QByteArray bytes = file.read(length);
        char end = 0;
        if (bytes.size() != length || !file.getChar(&end) || end != '\n')
            return fail(bytesStart, QStringLiteral("chunk of %1 bytes is cut short").arg(length));
        visit(ms, bytes);
        lastMs = ms;
    }
    return true;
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
