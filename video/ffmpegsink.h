#pragma once

#include "video/framesink.h"

#include <QSize>
#include <QString>

#include <memory>

class QProcess;

// Frames piped raw to the ffmpeg program, which encodes them as H.264 in MP4 (yuv420p, which
// every player takes). ffmpeg writes beside the destination and the file is renamed when
// whole; its own complaints are what a failure says.
class FfmpegSink : public FrameSink
{
public:
    FfmpegSink(const QString &path, QSize size, double framesPerSecond);
    ~FfmpegSink() override;

    // Where the ffmpeg program is; empty when it is not installed.
    static QString program();
    // Starts ffmpeg; an empty text, or why it could not start.
    QString open();
    QString add(const QImage &frame) override;
    QString finish() override;

private:
    QStringList arguments() const;
    QString failure(const QString &what);

    QString path;
    QString partial;
    QSize size;
    double framesPerSecond;
    std::unique_ptr<QProcess> ffmpeg;
    bool finished = false;
};
