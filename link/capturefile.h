#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

// A capture file keeps a stream exactly, zero bytes included, with its timing:
//   the line "VELMORA-CAPTURE 1", then for every chunk sent a line "<ms> <length>"
//   (milliseconds since the capture began, bytes in the chunk), the chunk's bytes, and "\n".
extern const QByteArray captureMagicLine;

struct CaptureChunk
{
    qint64 ms = 0;
    QByteArray bytes;
};

// One chunk as the file keeps it: its header line, its bytes and the closing newline.
QByteArray captureEntry(qint64 ms, const QByteArray &bytes);

// Reads a capture chunk by chunk, handing each to `visit` as it goes, so that a file of any
// size can be read; on failure returns false and says where in `error`.
using CaptureVisit = std::function<void(qint64 ms, const QByteArray &bytes)>;
bool readCapture(const QString &path, const CaptureVisit &visit, QString &error);

// Reads a whole capture; on failure returns false and says where in `error`.
bool loadCapture(const QString &path, QVector<CaptureChunk> &chunks, QString &error);
