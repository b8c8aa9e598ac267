#include "video/ffmpegsink.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FfmpegSink", text);
}

// Frames waiting in the pipe: enough to keep ffmpeg busy while the next is drawn, few enough
// that memory does not grow when it is the slower.
constexpr int framesInFlight = 2;

} // namespace

FfmpegSink::FfmpegSink(const QString &path, QSize size, double framesPerSecond)
    : path(QFileInfo(path).absoluteFilePath())
    , partial(this->path + QStringLiteral(".part"))
    , size(size)
    , framesPerSecond(framesPerSecond)
{}

FfmpegSink::~FfmpegSink()
{
    if (ffmpeg && ffmpeg->state() != QProcess::NotRunning) {
        ffmpeg->kill();
        ffmpeg->waitForFinished(-1);
    }
    if (!finished)
        QFile::remove(partial);
}

QString FfmpegSink::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QStringList FfmpegSink::arguments() const
{
    // QImage's RGB32 is a 32-bit word per pixel, 0xffRRGGBB: its bytes in memory run blue
    // first on a little-endian machine.
    const QString pixels = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringLiteral("bgra")
                                                                         : QStringLiteral("argb");
    // The fastest preset: drawing the frames and encoding them share two cores, and a swarm's
    // many small figures cost the slower presets two to three times the processor for files
    // about two fifths smaller at the same quality.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"),
            pixels,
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
    ffmpeg = std::make_unique<QProcess>();
    ffmpeg->setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg->setStandardOutputFile(QProcess::nullDevice());
    ffmpeg->start(ffmpegPath, arguments());
    if (!ffmpeg->waitForStarted(-1))
        return failure(tr("could not start ffmpeg"));
    return QString();
}

QString FfmpegSink::add(const QImage &frame)
{
    const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    const qint64 bytes = pixels.sizeInBytes();
    if (pixels.size() != size
        || ffmpeg->write(reinterpret_cast<const char *>(pixels.constBits()), bytes) != bytes)
        return failure(tr("ffmpeg stopped taking frames"));
    while (ffmpeg->bytesToWrite() > framesInFlight * bytes)
        if (!ffmpeg->waitForBytesWritten(-1))
            return failure(tr("ffmpeg stopped taking frames"));
    return QString();
}

QString FfmpegSink::finish()
{
    ffmpeg->closeWriteChannel();
    ffmpeg->waitForFinished(-1);
    if (ffmpeg->exitStatus() != QProcess::NormalExit || ffmpeg->exitCode() != 0)
        return failure(tr("ffmpeg failed"));
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return tr("cannot rename %1 to %2").arg(partial, path);
    finished = true;
    return QString();
}

QString FfmpegSink::failure(const QString &what)
{
    if (ffmpeg->state() != QProcess::NotRunning && !ffmpeg->waitForFinished(5000))
        ffmpeg->kill();
    // ffmpeg's last words say what went wrong, on one line.
    const QStringList said = QString::fromLocal8Bit(ffmpeg->readAllStandardError())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return said.isEmpty() ? what : what + QStringLiteral(": ") + said.last().trimmed();
}
