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

bool loadCapture(const QString &path, QVector<CaptureChunk> &chunks, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read capture file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    const auto fail = [&](qint64 offset, const QString &what) {
        error = QStringLiteral("%1: byte %2 (chunk %3): %4")
                    .arg(path)
                    .arg(offset)
                    .arg(chunks.size() + 1)
                    .arg(what);
        return false;
    };
    if (!data.startsWith(captureMagicLine))
        return fail(0, QStringLiteral("not a capture file (no 'VELMORA-CAPTURE 1' line)"));

    qint64 at = captureMagicLine.size();
    qint64 lastMs = 0;
    while (at < data.size()) {
        const int lineEnd = data.indexOf('\n', int(at));
        const QList<QByteArray> header = data.mid(int(at), lineEnd < 0 ? -1 : lineEnd - int(at))
                                             .split(' ');
        qint64 ms = 0;
        qint64 length = 0;
        if (lineEnd < 0 || header.size() != 2 || !readDecimal(header[0], ms)
            || !readDecimal(header[1], length))
            return fail(at, QStringLiteral("expected a '<ms> <length>' line"));
        if (ms < lastMs)
            return fail(at, QStringLiteral("time goes backwards"));
        const qint64 bytesStart = lineEnd + 1;
        if (length > data.size() - bytesStart - 1 || data.at(int(bytesStart + length)) != '\n')
            return fail(bytesStart, QStringLiteral("chunk of %1 bytes is cut short").arg(length));
        chunks.append({ms, data.mid(int(bytesStart), int(length))});
        lastMs = ms;
        at = bytesStart + length + 1;
    }
    return true;
}
