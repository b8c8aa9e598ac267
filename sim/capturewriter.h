#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

// Writes a capture file (format: capturefile.h) of everything handed to it.
class CaptureWriter
{
public:
    // On failure returns false and sets `error`.
    bool open(const QString &path, QString &error);
    void write(const QByteArray &bytes);

private:
    QFile file;
    QElapsedTimer clock;
};
