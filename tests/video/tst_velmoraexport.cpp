// velmora-export run as a program on captures the test writes, its videos judged through
// ffprobe and by the pixels of frames ffmpeg pulls out of them.

#include "link/capturefile.h"
#include "support/records.h"
#include "video/exportoptions.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// Three robots for three seconds, a record each every 50 ms: red stays at (0, 0), blue at
// (1000, 600), and green walks from (0, 300) to (1000, 300) at an even pace.
constexpr int captureMs = 3000;

QPointF greenAt(double seconds)
{
    // Distance grows with the share of the capture gone by: 1.5 s gives 1000 * 1.5 * 1000 / 3000 =
    // 500. The capture and the expected positions both come from here, so they cannot drift apart.
    return QPointF(1000 * seconds * 1000 / captureMs, 300);
}

QByteArray threeRobots()
{
    QByteArray file = captureMagicLine;
    // Both ends are included, which makes 61 entries, the last at exactly 3000 ms. The frame
    // counts expected below rest on that length: 3 s at 30 a second is 90 frames.
    for (int ms = 0; ms <= captureMs; ms += 50) {
        const QPointF green = greenAt(ms / 1000.0);
        file += captureEntry(ms, records::robot(0, 220, 0, 0, 0, 0)
                                     + records::robot(1, 0, 0, 220, 1000, 600)
                                     + records::robot(2, 0, 200, 0, green.x(), green.y()));
    }
    return file;
}

// What a finished run left behind. An exit code of -1 marks a run that crashed or was killed,
// which neither the 0 nor the 2 the tests look for can match.
struct Run
{
    int exitCode = -1;
    QString out;
    QString error;
};

Run exportVideo(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(EXPORT_PATH), arguments);
    // Generous: it only stops a run that went wrong, on a loaded machine under the sanitizers.
    if (!process.waitForFinished(600000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// ffprobe's view of the video stream: width, height, frame rate, frames counted by decoding.
QMap<QString, QString> probe(const QString &video)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                   "stream=codec_name,width,height,r_frame_rate,nb_read_frames,pix_fmt", "-of",
                   "default=noprint_wrappers=1", video});
    ffprobe.waitForFinished(600000);
    QMap<QString, QString> found;
    // Each useful line reads key=value; lines without a key are passed over. If ffprobe reports
    // nothing the map stays empty, and the comparisons in the test fail on empty values.
    for (const QString &line : QString::fromLatin1(ffprobe.readAllStandardOutput()).split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            found.insert(line.left(equals), line.mid(equals + 1).trimmed());
    }
    return found;
}

// Frames count from 0. The picture's name holds only the frame number, so frame 0 of another video
// in the same folder replaces it, which is why ffmpeg gets -y. A picture that cannot be read comes
// back null, and centreOf then finds nothing in it.
QImage frameOf(const QString &video, int k, const QString &folder)
{
    const QString picture = QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(k));
    QProcess ffmpeg;
    // The backslash keeps the comma inside eq(); a bare one would end the filter in ffmpeg's
    // filter syntax.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-i", video, "-vf",
                  QStringLiteral("select=eq(n\\,%1)").arg(k), "-vframes", "1", picture});
    ffmpeg.waitForFinished(600000);
    return QImage(picture);
}

// The centre of the pixels of a body colour, after the encoder's loss: one channel strong,
// the others weak. The figures' ears (dark yellow) and outlines are neither.
std::optional<QPointF> centreOf(const QImage &frame, int channel)
{
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb pixel = frame.pixel(x, y);
            const int values[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            const bool strong = values[channel] > 140;
            // The modulo picks the two remaining channels: for Blue (2) they are 0 and 1. White
            // and light grey fail here, since all their channels are strong.
            const bool othersWeak = values[(channel + 1) % 3] < 90
                                    && values[(channel + 2) % 3] < 90;
            if (strong && othersWeak) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    // A handful of stray pixels is not a figure, and none at all would divide by zero. A robot out
    // of sight therefore yields no centre instead of a wrong one.
    if (count < 20)
        return std::nullopt;
    return QPointF(sumX / count, sumY / count);
}

// The order must match the values array in centreOf, which these index.
enum Channel { Red, Green, Blue };

} // namespace

// Runs the exporter as a separate process on one good capture, written once before the tests and
// only read after that. All output goes to one temporary folder, so each test uses an output name
// of its own; it is removed together with the test object.
class TestVelmoraExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void optionsReadBackAsWritten();
    void probesAsAsked_data();
    void probesAsAsked();
    void fittedFrameShowsTheRobotWhereTheCapturePutIt_data();
    void fittedFrameShowsTheRobotWhereTheCapturePutIt();
    void followedRobotStaysInTheMiddle();
    void badInputExitsTwoWithItsReason_data();
    void badInputExitsTwoWithItsReason();
    void pngFramesAreNumberedPictures();
    void stoppedExportLeavesNothing();

private:
    QString path(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    // Full path of the good capture, set by initTestCase.
    QString capture;
};

void TestVelmoraExport::initTestCase()
{
    QVERIFY(folder.isValid());
    capture = path(QStringLiteral("three.capture"));
    QFile file(capture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed, and so flushed, when it goes out of scope here, before any exporter
    // reads it.
    file.write(threeRobots());
}

void TestVelmoraExport::optionsReadBackAsWritten()
{
    // The window runs the exporter with the options the user chose, written as arguments.
    ExportOptions asked;
    // A leading dash and a space: the path must come back as a path, not be taken for an option or
    // split.
    asked.capturePath = QStringLiteral("-odd name.capture");
    asked.outputPath = QStringLiteral("out put.mp4");
    asked.framesPerSecond = 29.97;
    asked.size = QSize(1918, 1078);
    asked.fromSeconds = 0.125;
    asked.toSeconds = 2.5;
    asked.framing = ExportOptions::Framing::Area;
    // Negative, very large and not exactly representable in binary, so the written numbers must
    // keep enough digits to read back equal.
    asked.area = QRectF(-12.5, 3e9, 0.1, 7);
    asked.trailRobots = {3, 65535};
    asked.ringRobot = 4;
    asked.clock = true;
    asked.colourBy = 10;
    QString error;
    // The first element takes the place of the program's name, as in argv.
    const auto read = ExportOptions::parse(QStringList{"velmora-export"} + asked.arguments(),
                                           error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->arguments(), asked.arguments());
    // Equal argument lists alone would not show a value that is rounded the same way on each
    // writing, so these fields are also compared directly.
    QCOMPARE(read->area, asked.area);
    QCOMPARE(read->framesPerSecond, asked.framesPerSecond);
    QCOMPARE(read->colourBy, asked.colourBy);

    // The same options go round again with the other framing, to cover the robot, the scale and
    // all trails.
    asked.framing = ExportOptions::Framing::Follow;
    asked.followRobot = 2;
    asked.scale = 0.32;
    asked.allTrails = true;
    const auto followed = ExportOptions::parse(QStringList{"x"} + asked.arguments(), error);
    QVERIFY2(followed, qPrintable(error));
    QCOMPARE(followed->arguments(), asked.arguments());
}

void TestVelmoraExport::probesAsAsked_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("frames");

    // Frames are the span times the rate: 0.5 to 2.5 s at 24 gives 48, 1 s to the end at 25 gives
    // 50, and 0.25 s at 60 gives 15.
    static const struct
    {
        const char *name;
        const char *options;
        const char *width;
        const char *height;
        const char *rate;
        int frames;
    } rows[] = {
        {"defaults: all of it, 30 per second, 720p", "", "1280", "720", "30/1", 90},
        {"a stretch at 24", "--fps 24 --from 0.5 --to 2.5", "640", "360", "24/1", 48},
        {"from the middle to the end at 25", "--fps 25 --from 1", "1920", "1080", "25/1", 50},
        {"a fraction of a second at 60", "--fps 60 --from 0.25 --to 0.5", "320", "240", "60/1", 15},
    };
    for (const auto &row : rows) {
        // Without skipping empty parts, the first row's empty text would become one empty
        // argument.
        QStringList options = QString::fromLatin1(row.options).split(' ', Qt::SkipEmptyParts);
        // The size is passed in the first row too, so only its span and rate are left to the
        // defaults.
        options << "--size" << QStringLiteral("%1x%2").arg(row.width, row.height);
        QTest::newRow(row.name) << options << QStringLiteral("%1x%2").arg(row.width, row.height)
                                << QString::fromLatin1(row.rate) << row.frames;
    }
}

void TestVelmoraExport::probesAsAsked()
{
    QFETCH(QStringList, options);
    QFETCH(QString, size);
    QFETCH(QString, rate);
    QFETCH(int, frames);

    const QString video = path(QStringLiteral("probed.mp4"));
    const Run run = exportVideo(options << capture << video);
    QVERIFY2(run.exitCode == 0, qPrintable(run.error));
    // One arg() call replaces both places: the output must have reached "frame 90 of 90" in the
    // first row.
    QVERIFY(run.out.contains(QStringLiteral("frame %1 of %1").arg(frames)));
    const auto found = probe(video);
    QCOMPARE(found.value("codec_name"), QStringLiteral("h264"));
    QCOMPARE(found.value("pix_fmt"), QStringLiteral("yuv420p"));
    QCOMPARE(found.value("width") + 'x' + found.value("height"), size);
    QCOMPARE(found.value("r_frame_rate"), rate);
    QCOMPARE(found.value("nb_read_frames").toInt(), frames);
}

// The default 90 frames are numbered 0 to 89. Frame 30 falls on a record, at 1000 ms, while frame
// 44, at 1466 ms, lies between those of 1450 and 1500.
void TestVelmoraExport::fittedFrameShowsTheRobotWhereTheCapturePutIt_data()
{
    QTest::addColumn<int>("frame");
    QTest::newRow("first") << 0;
    QTest::newRow("a third of the way") << 30;
    QTest::newRow("between two records") << 44;
    QTest::newRow("last") << 89;
}

void TestVelmoraExport::fittedFrameShowsTheRobotWhereTheCapturePutIt()
{
    QFETCH(int, frame);
    const QString video = path(QStringLiteral("fitted.mp4"));
    // The first row to run makes the video and the others reuse it. Testing for the file, not for
    // the row, lets any row run alone.
    if (!QFile::exists(video))
        QCOMPARE(exportVideo({"--fit", capture, video}).exitCode, 0);

    // Red and blue stand at the scene's (0, 0) and (1000, 600): they give the frame's scale
    // and place, and green must be where the capture put it at the frame's moment (records
    // every 50 ms, so the last one before it).
    const QImage picture = frameOf(video, frame, folder.path());
    const auto red = centreOf(picture, Red);
    const auto blue = centreOf(picture, Blue);
    const auto green = centreOf(picture, Green);
    QVERIFY(red && blue && green);
    // Integer division rounds down twice: frame 44 gives 1466 ms, then 29 * 50 = 1450, the record
    // still in force.
    const int recordMs = (frame * 1000 / 30) / 50 * 50;
    // Measuring from red makes the check independent of margins and scale. The three records
    // differ only in number, colour and place, so the offset of a body's coloured centre from its
    // robot's place is common to them and cancels out.
    const QPointF expected = *red
                             + QPointF((*blue - *red).x() * greenAt(recordMs / 1000.0).x() / 1000,
                                       (*blue - *red).y() * 300 / 600);
    // The encoder blurs edges by a pixel or two; the body's centre moves by less.
    const double tolerance = 3;
    QVERIFY2(QLineF(*green, expected).length() <= tolerance,
             qPrintable(QStringLiteral("green at %1,%2, expected %3,%4")
                            .arg(green->x())
                            .arg(green->y())
                            .arg(expected.x())
                            .arg(expected.y())));
}

void TestVelmoraExport::followedRobotStaysInTheMiddle()
{
    const QString video = path(QStringLiteral("followed.mp4"));
    const Run run = exportVideo(
        {"--follow", "2", "--scale", "0.5", "--size", "640x360", capture, video});
    QVERIFY2(run.exitCode == 0, qPrintable(run.error));
    std::optional<QPointF> firstGreen;
    std::optional<QPointF> previousRed;
    for (const int frame : {0, 45, 89}) {
        const QImage picture = frameOf(video, frame, folder.path());
        const auto green = centreOf(picture, Green);
        QVERIFY(green);
        // The body's colour sits a little behind the robot's place (the head is dark): its
        // centre is near the middle, and stays where it was within the encoder's blur.
        firstGreen = firstGreen.value_or(*green);
        QVERIFY2(QLineF(*green, QPointF(320, 180)).length() <= 10
                     && QLineF(*green, *firstGreen).length() <= 1.5,
                 qPrintable(QStringLiteral("frame %1: green at %2,%3")
                                .arg(frame)
                                .arg(green->x())
                                .arg(green->y())));
        // The still robot goes by, 500 units (250 pixels) in frames 0 to 45, then out of
        // sight: the view moves, not just the robot.
        const auto red = centreOf(picture, Red);
        // Frame 45 is at 1500 ms, when green has walked 500 units; at scale 0.5 the red robot must
        // have moved 250 pixels to the left. Red is not required in the other frames, and by the
        // last one it has left the picture.
        if (frame == 45)
            QVERIFY(red && previousRed && qAbs(previousRed->x() - red->x() - 250) <= 3);
        previousRed = red;
    }
}

void TestVelmoraExport::badInputExitsTwoWithItsReason_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    // Reasons are fragments to be found in the message, not whole messages. The spans are judged
    // against a capture of 3 s, and its robots are numbered 0 to 2, so 7 is unknown.
    static const struct
    {
        const char *name;
        const char *arguments; // CAPTURE and OUT stand for a good capture and output
        const char *reason;
    } rows[] = {
        {"malformed capture", "MALFORMED OUT", "MALFORMED"},
        {"missing capture", "NOWHERE OUT", "NOWHERE"},
        {"span starting after the end", "--from 10 CAPTURE OUT", "outside the capture"},
        {"span ending after the end", "--from 1 --to 3.5 CAPTURE OUT", "outside the capture"},
        {"end before start", "--from 2 --to 1 CAPTURE OUT", "--to must come after --from"},
        {"unknown robot", "--follow 7 CAPTURE OUT", "robot 7 is not shown"},
        {"robot that is no number", "--follow seven CAPTURE OUT", "--follow takes a robot"},
        {"unwritable path", "CAPTURE /nonexistent-folder/out.mp4", "cannot write"},
        {"zero frame rate", "--fps 0 CAPTURE OUT", "--fps takes a number"},
        {"odd size", "--size 641x360 CAPTURE OUT", "even"},
        {"size without height", "--size 640 CAPTURE OUT", "--size takes"},
        {"two framings", "--fit --follow 2 CAPTURE OUT", "exclude each other"},
        {"colour by a field that is not carried", "--colour-by 6 CAPTURE OUT",
         "--colour-by takes the position of a carried value, 7 to 24"},
        {"unknown option", "--speed 2 CAPTURE OUT", "speed"},
        {"no output", "CAPTURE", "expected a capture"},
    };
    for (const auto &row : rows) {
        QTest::newRow(row.name) << QString::fromLatin1(row.arguments).split(' ')
                                << QString::fromLatin1(row.reason);
    }
}

void TestVelmoraExport::badInputExitsTwoWithItsReason()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);

    const QString malformed = path(QStringLiteral("malformed.capture"));
    QFile file(malformed);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first line is good, so the capture is refused for its entry and not for its heading.
    file.write(captureMagicLine + "12 notanumber\n");
    // Closing flushes the text before the exporter opens the file.
    file.close();
    const QString output = path(QStringLiteral("refused.mp4"));
    // Real paths go in only now, after the table's text was split at spaces, so a temporary folder
    // with a space in its name stays one argument.
    for (QString &argument : arguments) {
        if (argument == "CAPTURE")
            argument = capture;
        else if (argument == "OUT")
            argument = output;
        else if (argument == "MALFORMED")
            argument = malformed;
        else if (argument == "NOWHERE")
            argument = path(QStringLiteral("nowhere.capture"));
    }
    // The message must name the malformed file by its full path, but only the file name is asked
    // of the missing one.
    reason.replace("MALFORMED", malformed).replace("NOWHERE", "nowhere.capture");

    const Run run = exportVideo(arguments);
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = run.error.trimmed().split('\n');
    // Only lines with the program's own prefix count, so other output on the error stream does not
    // matter. With no such line this is empty and the check below fails.
    const QString said = lines.filter(QStringLiteral("velmora-export: ")).value(0);
    QVERIFY2(said.contains(reason), qPrintable(run.error));
    // The rows share this output name, and none may create it, nor the .part file beside it.
    QVERIFY(!QFile::exists(output));
    QVERIFY(!QFile::exists(output + ".part"));
}

void TestVelmoraExport::pngFramesAreNumberedPictures()
{
    const QString pictures = path(QStringLiteral("pictures"));
    // Odd sides are accepted for pictures, though the video export above refuses 641x360. One
    // second at 10 a second gives frames 0 to 9; the moment at 1 s itself is not among them.
    const Run run = exportVideo(
        {"--png", "--fps", "10", "--size", "321x201", "--to", "1", capture, pictures});
    QVERIFY2(run.exitCode == 0, qPrintable(run.error));
    // Sorting by name is sorting by frame, since the numbers are padded with zeros.
    const QStringList names = QDir(pictures).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names.size(), 10);
    QCOMPARE(names.first(), QStringLiteral("frame-000000.png"));
    QCOMPARE(names.last(), QStringLiteral("frame-000009.png"));
    QCOMPARE(QImage(QDir(pictures).filePath(names.last())).size(), QSize(321, 201));
    QVERIFY(!QFileInfo::exists(pictures + ".part"));
}

void TestVelmoraExport::stoppedExportLeavesNothing()
{
    // Long enough to be caught in the middle: three seconds at 240 frames a second, large.
    const QString video = path(QStringLiteral("stopped.mp4"));
    // Started directly, because exportVideo returns only after the program has ended and this test
    // must act while it runs.
    QProcess process;
    process.start(QStringLiteral(EXPORT_PATH),
                  {"--fps", "240", "--size", "1920x1080", capture, video});
    QByteArray said;
    // Output may arrive in pieces, so it is gathered across the polls. An exporter that has
    // already ended also stops the wait, which could otherwise last ten minutes.
    const auto progressed = [&process, &said] {
        said += process.readAllStandardOutput();
        return said.contains("frame") || process.state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(progressed(), 600000);
    // Tells the two endings of the wait apart: an exporter that finished or failed early fails
    // here, as there would be nothing to stop.
    QVERIFY(process.state() == QProcess::Running);
    // On Unix this sends SIGTERM. The exporter has to catch it, clean up and exit by itself with
    // 1, which differs from the 2 for bad input.
    process.terminate();
    QVERIFY(process.waitForFinished(600000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains("cancelled"));
    QVERIFY(!QFile::exists(video));
    QVERIFY(!QFile::exists(video + ".part"));
}

// No window is opened here and QImage needs none, so a core application is enough and the tests
// run without a display.
QTEST_GUILESS_MAIN(TestVelmoraExport)
#include "tst_velmoraexport.moc"
