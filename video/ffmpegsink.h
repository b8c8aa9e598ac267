#pragma once

#include "video/framesink.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class QProcess;
class QThread;

// Frames turned into the yuv420p pictures every player takes and piped to the ffmpeg program,
// which encodes them as H.264 in MP4. ffmpeg writes beside the destination and the file is
// renamed when whole; its own complaints are what a failure says.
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
    // The writer thread's work: starts ffmpeg, then pipes it the frames as they come.
    void pump(const QString &ffmpegPath);
    QString pipeFrames(QProcess &ffmpeg);
    bool writeFrame(QProcess &ffmpeg, const QImage &frame);
    QString failure(QProcess &ffmpeg, const QString &what);
    // Waits for the writer thread, which has stopped ffmpeg.
    void stopWriter();

    QString path;
    QString partial;
    QSize size;
    double framesPerSecond;
    // Frames are written into ffmpeg's pipe by a thread of their own, so that ffmpeg takes
    // one while the caller draws the next: a pipe holds a small part of a frame.
    std::unique_ptr<QThread> writer;
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex.
    std::deque<QImage> waiting;
    bool started = false;
    bool closing = false;
    bool stopped = false;
    // Read while writing, without the mutex.
    std::atomic<bool> abandoned{false};
    // The frame being written, as the writer thread converted it.
    QByteArray planar;
    QString error;
    bool finished = false;
};
