// Frames piped to ffmpeg on a thread of their own: every frame must reach the video, in order,
// and a failing or abandoned export must say why and leave nothing behind.

#include "video/ffmpegsink.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestFfmpegSink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyFrameReachesTheVideoInOrder_data();
    void everyFrameReachesTheVideoInOrder();
    void aFailedExportSaysWhyAndLeavesNothing_data();
    void aFailedExportSaysWhyAndLeavesNothing();
};

namespace {

const QSize frameSize(64, 48);

// Frame k is a grey of its own, so that the video shows which frame came where.
QImage numbered(int k, QSize size = frameSize)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(QColor::fromRgb(20 + 9 * (k % 24), 20 + 9 * (k % 24), 20 + 9 * (k % 24)));
    return frame;
}

// The mean grey of every frame of a video, decoded by ffmpeg.
QList<double> greysOf(const QString &video)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    ffmpeg.waitForFinished(600000);
    const QByteArray pixels = ffmpeg.readAllStandardOutput();
    const int perFrame = frameSize.width() * frameSize.height();
    QList<double> greys;
    for (int at = 0; at + perFrame <= pixels.size(); at += perFrame) {
        double sum = 0;
        for (int i = 0; i < perFrame; ++i)
            sum += uchar(pixels[at + i]);
        greys.append(sum / perFrame);
    }
    return greys;
}

enum class Failure { WrongSize, FfmpegRefuses, Abandoned };

struct FailureRow
{
    const char *name;
    Failure failure;
    QSize size;
    const char *said; // how the error begins; empty when none is returned
};

const FailureRow failureRows[] = {
    {"a frame of another size", Failure::WrongSize, frameSize, "ffmpeg stopped taking frames"},
    // x264 takes no odd width in yuv420p: ffmpeg itself refuses, and says so.
    {"ffmpeg refuses the size", Failure::FfmpegRefuses, QSize(65, 48), "ffmpeg"},
    {"abandoned before the end", Failure::Abandoned, frameSize, ""},
};

} // namespace

void TestFfmpegSink::init()
{
    if (FfmpegSink::program().isEmpty())
        QSKIP("ffmpeg is not installed");
}

void TestFfmpegSink::everyFrameReachesTheVideoInOrder_data()
{
    QTest::addColumn<int>("frames");
    // One, the frames the sink lets wait and one more, and many more than that.
    for (const int frames : {1, 3, 40})
        QTest::newRow(qPrintable(QString::number(frames))) << frames;
}

void TestFfmpegSink::everyFrameReachesTheVideoInOrder()
{
    QFETCH(int, frames);
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("frames.mp4"));
    FfmpegSink sink(video, frameSize, 30);
    QCOMPARE(sink.open(), QString());
    for (int k = 0; k < frames; ++k)
        QCOMPARE(sink.add(numbered(k)), QString());
    QCOMPARE(sink.finish(), QString());
    QVERIFY(!QFile::exists(video + QStringLiteral(".part")));

    const QList<double> greys = greysOf(video);
    QCOMPARE(greys.size(), frames);
    for (int k = 0; k < frames; ++k) {
        // Compression moves a flat grey by a level or two at most.
        const double expected = qGray(numbered(k).pixel(0, 0));
        QVERIFY2(qAbs(greys[k] - expected) < 3,
                 qPrintable(
                     QStringLiteral("frame %1: %2, not %3").arg(k).arg(greys[k]).arg(expected)));
    }
}

void TestFfmpegSink::aFailedExportSaysWhyAndLeavesNothing_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(failureRows)); ++row)
        QTest::newRow(failureRows[row].name) << row;
}

void TestFfmpegSink::aFailedExportSaysWhyAndLeavesNothing()
{
    QFETCH(int, row);
    const FailureRow &failure = failureRows[row];
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("failed.mp4"));
    QString said;
    {
        auto sink = std::make_unique<FfmpegSink>(video, failure.size, 30);
        said = sink->open();
        for (int k = 0; k < 10 && said.isEmpty(); ++k)
            said = sink->add(numbered(k, failure.failure == Failure::WrongSize && k == 5
                                             ? frameSize / 2
                                             : failure.size));
        if (said.isEmpty() && failure.failure != Failure::Abandoned)
            said = sink->finish();
    }
    const QString expected = QLatin1String(failure.said);
    QVERIFY2(expected.isEmpty() ? said.isEmpty() : said.startsWith(expected), qPrintable(said));
    // ffmpeg's own last words follow what the sink says.
    if (failure.failure == Failure::FfmpegRefuses)
        QVERIFY2(said.contains(QStringLiteral(": ")), qPrintable(said));
    QVERIFY(!QFile::exists(video));
    QVERIFY(!QFile::exists(video + QStringLiteral(".part")));
}

QTEST_GUILESS_MAIN(TestFfmpegSink)
#include "tst_ffmpegsink.moc"
