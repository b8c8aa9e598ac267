/*
 * Reads a capture front to back, checking the header, time order, length and closing newline of a
 * chunk before it is reported as read. open() has to succeed before next() yields chunks, and the
 * first failure is kept, so that later calls to next() return false.
 */
#include "link/capturereader.h"

namespace {

bool readDecimal(const QByteArray &text, qint64 &value)
{
    // Eighteen digits stay below the largest qint64, about 9.2e18, so the conversion cannot
    // overflow.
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

CaptureReader::CaptureReader(const QString &path)
    : path(path)
    , file(path)
{}

bool CaptureReader::open()
{
    if (!file.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("cannot read capture file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.read(captureMagicLine.size()) != captureMagicLine)
        return fail(0, QStringLiteral("not a capture file (no 'VELMORA-CAPTURE 1' line)"));
    return true;
}

bool CaptureReader::fail(qint64 offset, const QString &what)
{
    // The count starts at 1 and rises after a complete chunk, so it names the one being read.
    failure = QStringLiteral("%1: byte %2 (chunk %3): %4")
                  .arg(path)
                  .arg(offset)
                  .arg(chunkNumber)
                  .arg(what);
    return false;
}

bool CaptureReader::next(CaptureChunk &chunk)
{
    if (!failure.isEmpty() || !file.isOpen() || file.atEnd())
        return false;
    const qint64 at = file.pos();
    // Two numbers of at most 18 digits, a space and the newline.
    const QByteArray line = file.readLine(40);
    const QList<QByteArray> header = line.chopped(line.endsWith('\n') ? 1 : 0).split(' ');
    qint64 ms = 0;
    qint64 length = 0;
    if (!line.endsWith('\n') || header.size() != 2 || !readDecimal(header[0], ms)
        || !readDecimal(header[1], length))
        return fail(at, QStringLiteral("expected a '<ms> <length>' line"));
    // Equal times are allowed: several chunks may share a millisecond.
    if (ms < lastMs)
        return fail(at, QStringLiteral("time goes backwards"));
    const qint64 bytesStart = file.pos();
    // Checked before reading, so a false length does not ask for that much memory. The 1 is the
    // closing newline: length 5 with 5 bytes left fails, as 5 > 4.
    if (length > file.size() - bytesStart - 1)
        return fail(bytesStart, QStringLiteral("chunk of %1 bytes is cut short").arg(length));
    chunk.bytes = file.read(length);
    char end = 0;
    if (chunk.bytes.size() != length || !file.getChar(&end) || end != '\n')
        return fail(bytesStart, QStringLiteral("chunk of %1 bytes is cut short").arg(length));
    chunk.ms = lastMs = ms;
    ++chunkNumber;
    return true;
}
