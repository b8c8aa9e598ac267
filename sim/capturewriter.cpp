#include "sim/capturewriter.h"

#include "link/capturefile.h"

bool CaptureWriter::open(const QString &path, QString &error)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write capture file %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(captureMagicLine);
    file.flush();
    clock.start();
    return true;
}

void CaptureWriter::write(const QByteArray &bytes)
{
    if (!file.isOpen())
        return;
    file.write(captureEntry(clock.elapsed(), bytes));
    // A capture is often ended by Ctrl+C: keep what was sent on disk.
    file.flush();
}
