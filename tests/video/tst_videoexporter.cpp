// The exporter plays a capture front to back without keeping it: each of its frames must be
// the picture of the same moment rebuilt from the history, as the window shows it, whatever
// part of the capture it starts in, with trails and records cut across chunks.

#include "link/capturefile.h"
#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "support/records.h"
#include "video/framesink.h"
#include "video/videoexporter.h"

#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int captureMs = 16000;
constexpr int tickMs = 50;
// Enough robots for the capture to hold more records than are read ahead of the frames.
constexpr int crowdSize = 600;
const QSize pictureSize(320, 200);
// The picture's shape, so that the exporter shows exactly this.
const QRectF area(-100, -100, 1200, 750);

// One tick of a few robots: some all along, one stopping at 8 s, one starting at 12 s, one
// sending now and then, one heard only once, early; and a crowd, if asked, walking slowly.
QByteArray tick(int ms, int crowd)
{
    QByteArray text;
    for (int n = 10; n < 10 + crowd; ++n)
        text += records::robot(n, 150, 150, 150, 40 * (n % 25) + ms / 100, 30 * (n / 25), 1);
    const double t = ms / 1000.0;
    for (int n = 0; n < 3; ++n) {
        const double x = 500 + (150 + 100 * n) * std::cos(0.4 * t + n);
        const double y = 300 + (100 + 60 * n) * std::sin(0.4 * t + n);
        text += records::robot(n, 200 * (n == 0), 200 * (n == 1), 200 * (n == 2), x, y,
                               std::fmod(0.4 * t + n, 6.28));
    }
    if (ms < 8000)
        text += records::robot(3, 200, 200, 0, 100 + 40 * t, 500, 1.5);
    if (ms >= 12000)
        text += records::robot(4, 0, 200, 200, 900 - 30 * (t - 12), 100, 3);
    if (ms % 700 == 0)
        text += records::robot(5, 200, 0, 200, 700, 550 - 10 * t, 0.5);
    if (ms == 2000)
        text += records::robot(6, 90, 90, 90, 300, 300);
    return text;
}

// The stream cut into chunks that end inside a record, as a socket delivers it.
QByteArray capture(int crowd)
{
    QByteArray file = captureMagicLine;
    QByteArray waiting;
    for (int ms = 0; ms <= captureMs; ms += tickMs) {
        waiting += tick(ms, crowd);
        const int cut = ms == captureMs ? int(waiting.size()) : int(waiting.size()) - 17;
        file += captureEntry(ms, waiting.left(cut));
        waiting.remove(0, cut);
    }
    return file;
}

// Keeps every frame it is given.
class Frames : public FrameSink
{
public:
    QString add(const QImage &frame) override
    {
        pictures.append(frame);
        return QString();
    }
    QString finish() override { return QString(); }

    QVector<QImage> pictures;
};

// The moment as the window shows it: rebuilt from the history and drawn the same way.
QImage historyPicture(ReceiveDataFromServer &link, qint64 ms)
{
    link.showMoment(ms);
    QImage picture(pictureSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    link.scene.render(&painter, QRectF(QPointF(), QSizeF(pictureSize)), area,
                      Qt::IgnoreAspectRatio);
    return picture;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

} // namespace

class TestVideoExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void framesAreTheMomentsTheHistoryRebuilds_data();
    void framesAreTheMomentsTheHistoryRebuilds();
    void aCancelStopsTheReadingAhead();

private:
    QTemporaryDir folder;
};

void TestVideoExporter::initTestCase()
{
    QVERIFY(folder.isValid());
    for (const int crowd : {0, crowdSize}) {
        QFile file(folder.filePath(QStringLiteral("%1.capture").arg(crowd)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(capture(crowd));
    }
}

void TestVideoExporter::framesAreTheMomentsTheHistoryRebuilds_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("allTrails");
    QTest::addColumn<int>("trailRobot");
    QTest::addColumn<int>("crowd");
    static const struct
    {
        const char *name;
        double from, to, rate;
        bool allTrails;
        int trailRobot, crowd;
    } rows[] = {
        {"from the start", 0, 3, 10, false, -1, 0},
        // The first records are passed over: a second before the start is all it needs.
        {"a robot going stale at the start", 8.5, 10, 10, false, -1, 0},
        {"between two chunks, at 24 a second", 10.02, 11, 24, false, -1, 0},
        // Ten seconds of trails before the start, and a second of records before those.
        {"every trail, a robot arriving", 11.5, 14, 10, true, -1, 0},
        {"one trail, near the end", 14, 16, 25, false, 2, 0},
        // More records than are read ahead: reading waits for the frames to take them.
        {"a crowd, with trails", 12, 13, 10, true, -1, crowdSize},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.from << row.to << row.rate << row.allTrails << row.trailRobot
                                << row.crowd;
}

void TestVideoExporter::framesAreTheMomentsTheHistoryRebuilds()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, rate);
    QFETCH(bool, allTrails);
    QFETCH(int, trailRobot);
    QFETCH(int, crowd);

    const QString capturePath = folder.filePath(QStringLiteral("%1.capture").arg(crowd));
    ExportOptions options;
    options.capturePath = capturePath;
    options.fromSeconds = from;
    options.toSeconds = to;
    options.framesPerSecond = rate;
    options.size = pictureSize;
    options.framing = ExportOptions::Framing::Area;
    options.area = area;
    options.allTrails = allTrails;
    if (trailRobot >= 0)
        options.trailRobots = {trailRobot};
    VideoExporter exporter(options);
    QCOMPARE(exporter.prepare(), QString());
    Frames frames;
    QCOMPARE(exporter.run(frames, [](int) { return true; }), QString());
    QCOMPARE(frames.pictures.size(), int(std::lround((to - from) * rate)));

    ReceiveDataFromServer link;
    QGraphicsView watcher(&link.scene);
    link.scene.figures.setBuildBudgetMs(std::numeric_limits<int>::max());
    QCOMPARE(link.openCapture(capturePath), QString());
    link.scene.trails.setAll(allTrails);
    if (trailRobot >= 0)
        link.scene.trails.setFor(trailRobot, true);
    const qint64 startMs = link.captureOriginMs() + std::llround(from * 1000);
    for (int k = 0; k < frames.pictures.size(); ++k) {
        const QImage expected = historyPicture(link,
                                               startMs + exporter.frameMs(k) - exporter.frameMs(0));
        const int differing = differingPixels(frames.pictures[k], expected);
        QVERIFY2(differing == 0,
                 qPrintable(QStringLiteral("frame %1: %2 pixels differ").arg(k).arg(differing)));
    }
}

void TestVideoExporter::aCancelStopsTheReadingAhead()
{
    // Reading runs ahead of the frames until it has no room: an export cancelled at its first
    // frame must end it there, not wait for room that never comes.
    ExportOptions options;
    options.capturePath = folder.filePath(QStringLiteral("%1.capture").arg(crowdSize));
    options.size = pictureSize;
    options.framing = ExportOptions::Framing::Area;
    options.area = area;
    auto exporter = std::make_unique<VideoExporter>(options);
    QCOMPARE(exporter->prepare(), QString());
    Frames frames;
    // Time for reading to fill its room, so that it is waiting when the export ends (if it is
    // not yet, the export ends all the same).
    const auto cancel = [](int) {
        QThread::msleep(500);
        return false;
    };
    QCOMPARE(exporter->run(frames, cancel), QStringLiteral("cancelled"));
    QCOMPARE(frames.pictures.size(), 1);
    exporter.reset();
}

QTEST_MAIN(TestVideoExporter)
#include "tst_videoexporter.moc"
