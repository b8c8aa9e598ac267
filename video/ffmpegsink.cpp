/*
 * Encodes frames to an MP4 by piping them, as raw planar YUV, to an ffmpeg process run from a
 * writer thread. The calls go open(), add() for each frame, then finish(); add() puts frames into
 * the short queue `waiting`, and the writer takes them out, converts and writes them. The state
 * shared by the two threads is signalled through `changed`: closing and abandoned tell the writer
 * to end, started and stopped tell the caller how it fares. The video grows in a .part file that
 * gets its final name only once ffmpeg has ended well.
 */
#include "video/ffmpegsink.h"

#include "video/yuv420.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FfmpegSink", text);
}

// Frames waiting for the pipe: enough to keep ffmpeg busy while the next is drawn, few enough
// that memory does not grow when it is the slower.
constexpr size_t framesInFlight = 2;

} // namespace

// `partial` is built from the member `path`, so the class has to declare `path` first. Both lie in
// one folder, which keeps the final step a plain rename.
FfmpegSink::FfmpegSink(const QString &path, QSize size, double framesPerSecond)
    : path(QFileInfo(path).absoluteFilePath())
    , partial(this->path + QStringLiteral(".part"))
    , size(size)
    , framesPerSecond(framesPerSecond)
{}

FfmpegSink::~FfmpegSink()
{
    // The thread uses this object's members, so it has to end before they go and before the
    // partial file is removed.
    if (writer)
        stopWriter();
    if (!finished)
        QFile::remove(partial);
}

QString FfmpegSink::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Raw frames carry no format, size or rate, so these are stated ahead of the input. The output
// format is named because the .part ending does not tell it, and -y is needed because open() has
// already created the file.
QStringList FfmpegSink::arguments() const
{
    // The fastest preset: drawing the frames and encoding them share two cores, and a swarm's
    // many small figures cost the slower presets two to three times the processor for files
    // about two fifths smaller at the same quality.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            QStringLiteral("-video_size"),
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
            QStringLiteral("-framerate"),
            QLocale::c().toString(framesPerSecond, 'g', 15),
            QStringLiteral("-i"),
            QStringLiteral("pipe:0"),
            QStringLiteral("-an"),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("ultrafast"),
            QStringLiteral("-crf"),
            QStringLiteral("20"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            QStringLiteral("-movflags"),
            QStringLiteral("+faststart"),
            QStringLiteral("-f"),
            QStringLiteral("mp4"),
            QStringLiteral("-y"),
            partial};
}

QString FfmpegSink::open()
{
    const QString ffmpegPath = program();
    if (ffmpegPath.isEmpty())
        return tr("the ffmpeg program is not installed");
    QFile probe(partial);
    if (!probe.open(QIODevice::WriteOnly))
        return tr("cannot write %1: %2").arg(path, probe.errorString());
    writer.reset(QThread::create([this, ffmpegPath] { pump(ffmpegPath); }));
    writer->start();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return started || stopped; });
    // If ffmpeg starts and then fails at once, this can still report success; the error then comes
    // from a later add() or finish().
    return started ? QString() : error;
}

QString FfmpegSink::add(const QImage &frame)
{
    const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    // Raw video has no marks between frames: ffmpeg cuts the stream by byte count, so one frame of
    // another size would shift all that follow.
    if (pixels.size() != size) {
        stopWriter();
        return tr("ffmpeg stopped taking frames");
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Holds the caller back while two frames wait. `stopped` is in the condition so that a
        // writer that has ended cannot leave the caller waiting for ever.
        changed.wait(lock, [this] { return waiting.size() < framesInFlight || stopped; });
        if (stopped)
            return error.isEmpty() ? tr("ffmpeg stopped taking frames") : error;
        waiting.push_back(pixels);
    }
    changed.notify_all();
    return QString();
}

QString FfmpegSink::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    changed.notify_all();
    // Lets the queued frames be encoded; once the thread has ended, `error` can be read without
    // the lock.
    writer->wait();
    if (!error.isEmpty())
        return error;
    // QFile::rename() does not replace an existing file, so an earlier video is removed, but only
    // when the new one is complete.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return tr("cannot rename %1 to %2").arg(partial, path);
    finished = true;
    return QString();
}

void FfmpegSink::stopWriter()
{
    {
        // Set under the lock, so that a writer about to wait cannot miss it.
        std::lock_guard<std::mutex> lock(mutex);
        abandoned = true;
    }
    changed.notify_all();
    writer->wait();
}

void FfmpegSink::pump(const QString &ffmpegPath)
{
    // Made and ended on this thread, which it belongs to.
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(ffmpegPath, arguments());
    QString outcome;
    if (!ffmpeg.waitForStarted(-1)) {
        outcome = failure(ffmpeg, tr("could not start ffmpeg"));
    } else {
        {
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        changed.notify_all();
        outcome = pipeFrames(ffmpeg);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set together with `stopped` under one lock, so whoever sees `stopped` finds the outcome
        // too.
        error = outcome;
        stopped = true;
    }
    changed.notify_all();
}

QString FfmpegSink::pipeFrames(QProcess &ffmpeg)
{
    for (;;) {
        QImage frame;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return !waiting.empty() || closing || abandoned; });
            // Without abandonment, the queue can be empty here only when closing, so finish() gets
            // every queued frame written while abandoning drops them.
            if (abandoned || waiting.empty())
                break;
            // Stays in the queue until written, so the frame in the pipe counts towards
            // framesInFlight.
            frame = waiting.front();
        }
        if (!writeFrame(ffmpeg, frame)) {
            if (!abandoned)
                return failure(ffmpeg, tr("ffmpeg stopped taking frames"));
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            waiting.pop_front();
        }
        changed.notify_all();
    }
    if (abandoned) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(-1);
        return QString();
    }
    // The end of its input tells ffmpeg to complete the file, which can take a while, hence no
    // time limit.
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return failure(ffmpeg, tr("ffmpeg failed"));
    return QString();
}

bool FfmpegSink::writeFrame(QProcess &ffmpeg, const QImage &frame)
{
    planar.resize(yuv420::bytesFor(size));
    yuv420::fromRgb32(frame, reinterpret_cast<uchar *>(planar.data()));
    // write() fills QProcess's own buffer, and no event loop runs on this thread, so the waits
    // below move the data. A 1280x720 frame takes 1280 * 720 * 3 / 2 = 1382400 bytes.
    if (ffmpeg.write(planar) != planar.size())
        return false;
    // In short waits, so that an abandoned export is not held up by a stuck ffmpeg.
    while (ffmpeg.bytesToWrite() > 0 && !abandoned) {
        // A wait that runs out while ffmpeg is still running only means it is busy, and the loop
        // goes on.
        if (!ffmpeg.waitForBytesWritten(100) && ffmpeg.state() != QProcess::Running)
            return false;
    }
    return !abandoned;
}

QString FfmpegSink::failure(QProcess &ffmpeg, const QString &what)
{
    // Gives ffmpeg up to 5 s to end by itself, so that its error output is complete; one that
    // never started is not waited for.
    if (ffmpeg.state() != QProcess::NotRunning && !ffmpeg.waitForFinished(5000))
        ffmpeg.kill();
    // ffmpeg's last words say what went wrong, on one line.
    const QStringList said = QString::fromLocal8Bit(ffmpeg.readAllStandardError())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return said.isEmpty() ? what : what + QStringLiteral(": ") + said.last().trimmed();
}
