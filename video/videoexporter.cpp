#include "video/videoexporter.h"

#include "link/receivedatafromserver.h"
#include "render/handover.h"
#include "render/scalebar.h"
#include "scene/robot.h"
#include "video/captureplayback.h"
#include "video/framesink.h"
#include "view/robotselection.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("VideoExporter", text);
}

// The rectangle around the same centre, widened or heightened to the picture's shape.
QRectF shaped(const QRectF &rect, const QSize &picture)
{
    const double aspect = double(picture.width()) / picture.height();
    QSizeF size = rect.size();
    if (size.width() < size.height() * aspect)
        size.setWidth(size.height() * aspect);
    else
        size.setHeight(size.width() / aspect);
    QRectF result(QPointF(), size);
    result.moveCenter(rect.center());
    return result;
}

} // namespace

namespace {

// A record of the capture, read and checked, as a survey needs it.
struct Located
{
    qint64 ms = 0;
    uint32_t number = 0;
    QPointF at;
};

} // namespace

// What a pass through the capture finds, in the capture's own milliseconds.
struct VideoExporter::Survey
{
    // Takes in a record, in the capture's order; `followed`: the robot followed, or -1.
    void take(const Located &record, int followed);

    // The span as asked, its end open when none was.
    qint64 fromMs = 0;
    qint64 toMs = std::numeric_limits<qint64>::max();
    qint64 lastChunkMs = 0;
    // The last record that reads as one, or -1.
    qint64 lastRecordMs = -1;
    // Each robot's last record up to the span's start: its instant (or -1) and place.
    std::vector<std::pair<qint64, QPointF>> atStart
        = std::vector<std::pair<qint64, QPointF>>(Viewer::maxRobots, {-1, QPointF()});
    // The places of the records within the span, and where the followed robot turns up.
    QPointF least{INFINITY, INFINITY};
    QPointF most{-INFINITY, -INFINITY};
    std::optional<QPointF> followedFirst;
};

void VideoExporter::Survey::take(const Located &record, int followed)
{
    lastRecordMs = record.ms;
    if (record.ms <= fromMs) {
        atStart[record.number] = {record.ms, record.at};
        return;
    }
    if (record.ms > toMs)
        return;
    least = QPointF(std::min(least.x(), record.at.x()), std::min(least.y(), record.at.y()));
    most = QPointF(std::max(most.x(), record.at.x()), std::max(most.y(), record.at.y()));
    if (int(record.number) == followed && !followedFirst)
        followedFirst = record.at;
}

VideoExporter::VideoExporter(ExportOptions options)
    : options(std::move(options))
    , link(std::make_unique<ReceiveDataFromServer>())
    , watcher(std::make_unique<QGraphicsView>(&link->scene))
    , scaleBar(std::make_unique<ScaleBar>())
{
    // A video is the same whatever the machine's pace: every figure from its own images,
    // however long the first frames take to make them.
    link->scene.figures.setBuildBudgetMs(std::numeric_limits<int>::max());
}

VideoExporter::~VideoExporter() = default;

QString VideoExporter::prepare()
{
    Survey survey;
    QString error = surveyCapture(survey);
    if (error.isEmpty() && survey.lastRecordMs < 0)
        error = tr("%1 holds no robot records").arg(options.capturePath);
    if (error.isEmpty())
        error = findSpan(survey);
    if (error.isEmpty())
        error = frameSpan(survey);
    if (!error.isEmpty())
        return error;
    dressScene();
    return startPlayback(survey);
}

void VideoExporter::dressScene()
{
    Viewer &scene = link->scene;
    scene.overlays.push_back([this, &scene](QPainter *painter, const QRectF &) {
        RobotSelection::drawRing(painter, scene, scene.robots.value(options.ringRobot));
    });
    if (options.colourBy)
        scene.colouring.colourBy(protocol::fields[size_t(*options.colourBy)].field);
    Trails &trails = scene.trails;
    trails.setAll(options.allTrails);
    for (const int robot : options.trailRobots)
        trails.setFor(robot, true);
}

QString VideoExporter::startPlayback(const Survey &survey)
{
    Viewer &scene = link->scene;
    // Timed as the link times an opened capture, its last chunk arriving now. The first frame
    // needs the trails' span before it, and each robot's last record before that.
    const qint64 originMs = scene.liveMs() - survey.lastChunkMs;
    startMs = originMs + survey.fromMs;
    const qint64 trailSpanMs = scene.trails.anyOn() ? Trails::samplesKept * Trails::sampleMs : 0;
    const qint64 trailsFromMs = startMs - trailSpanMs;
    const qint64 applyFromMs = trailsFromMs - Robot::staleAfterSeconds * 1000;
    playback = std::make_unique<CapturePlayback>(*link, options.capturePath, originMs, applyFromMs,
                                                 trailsFromMs);
    return playback->open();
}

QString VideoExporter::surveyCapture(Survey &survey) const
{
    survey.fromMs = std::llround(options.fromSeconds.value_or(0) * 1000);
    if (options.toSeconds)
        survey.toMs = std::llround(*options.toSeconds * 1000);
    // Read and checked on the second core, taken in here.
    QString error;
    const auto readAll = [&](const HandOver<Located>::Put &put) {
        CaptureReader reader(options.capturePath);
        if (!reader.open()) {
            error = reader.error();
            return;
        }
        RecordValues values;
        Located record;
        const auto read = [&](std::string_view text) {
            if (!ReceiveDataFromServer::locateRecord(text, values, record.number))
                return;
            record.at = QPointF(values[protocol::X], values[protocol::Y]);
            put(std::move(record));
        };
        CaptureChunk chunk;
        while (reader.next(chunk)) {
            record.ms = survey.lastChunkMs = chunk.ms;
            link->takeRecordsOf(chunk.bytes, read);
        }
        error = reader.error();
    };
    const int followed = options.framing == ExportOptions::Framing::Follow ? options.followRobot
                                                                           : -1;
    HandOver<Located>::run(true, readAll,
                           [&survey, followed](Located &record) { survey.take(record, followed); });
    // What the last chunk left unfinished is no part of the playing.
    link->disconnectFromServer();
    return error;
}

QString VideoExporter::findSpan(const Survey &survey)
{
    const double lengthSeconds = survey.lastRecordMs / 1000.0;
    const double from = options.fromSeconds.value_or(0);
    const double to = options.toSeconds.value_or(lengthSeconds);
    // A millisecond of slack: the capture counts whole ones, a user may type an end with more.
    if (from >= lengthSeconds || to > lengthSeconds + 0.001)
        return tr("the span %1 s to %2 s is outside the capture, which lasts %3 s")
            .arg(QLocale::c().toString(from), QLocale::c().toString(to),
                 QLocale::c().toString(lengthSeconds));
    frames = int(std::max<long long>(1, std::llround((to - from) * options.framesPerSecond)));
    return QString();
}

QString VideoExporter::frameSpan(const Survey &survey)
{
    // Every robot shown during the span: those shown at its start, and every one that sends a
    // record in it, each with room for its figure however it is turned.
    const QPointF reach(Robot::figureReach, Robot::figureReach);
    double left = survey.least.x(), top = survey.least.y();
    double right = survey.most.x(), bottom = survey.most.y();
    std::optional<QPointF> followedAtStart;
    for (size_t n = 0; n < survey.atStart.size(); ++n) {
        const auto &[ms, at] = survey.atStart[n];
        if (ms < 0 || Robot::staleAfterMs(ms) < survey.fromMs)
            continue;
        left = std::min(left, at.x());
        top = std::min(top, at.y());
        right = std::max(right, at.x());
        bottom = std::max(bottom, at.y());
        if (int(n) == options.followRobot)
            followedAtStart = at;
    }
    if (options.framing == ExportOptions::Framing::Follow) {
        // Where it is at the start, or else where it first turns up.
        const auto seen = followedAtStart ? followedAtStart : survey.followedFirst;
        if (!seen)
            return tr("robot %1 is not shown anywhere in the span").arg(options.followRobot);
        followed = *seen;
    }
    if (left > right)
        return tr("no robot is shown anywhere in the span");
    fitted = QRectF(QPointF(left, top) - reach, QPointF(right, bottom) + reach);
    const double margin = 0.02 * std::max(fitted.width(), fitted.height());
    fitted.adjust(-margin, -margin, margin, margin);
    return QString();
}

qint64 VideoExporter::frameMs(int k) const
{
    // Records are stamped in whole milliseconds: the swarm at start + k / rate is the swarm at
    // the millisecond that instant falls in.
    return startMs + qint64(std::floor(k * 1000.0 / options.framesPerSecond + 1e-9));
}

QRectF VideoExporter::source()
{
    switch (options.framing) {
    case ExportOptions::Framing::Area:
        return shaped(options.area, options.size);
    case ExportOptions::Framing::Follow: {
        const Viewer &scene = link->scene;
        const Robot *robot = scene.robots.value(options.followRobot);
        // Out of sight for a while, it is waited for where it was last seen.
        if (robot && scene.isShown(*robot))
            followed = robot->pos();
        QRectF area(QPointF(), QSizeF(options.size) / options.scale);
        area.moveCenter(followed);
        return area;
    }
    case ExportOptions::Framing::Fit:
        break;
    }
    return shaped(fitted, options.size);
}

QImage &VideoExporter::freeCanvas()
{
    for (QImage &canvas : canvases) {
        if (canvas.isDetached())
            return canvas;
    }
    return canvases.emplace_back(options.size, QImage::Format_RGB32);
}

QImage VideoExporter::draw(int k)
{
    QImage &picture = freeCanvas();
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF shown = source();
    // The exporter's scene holds its robots and nothing else.
    link->scene.renderOwnDrawing(&painter, QRectF(QPointF(), QSizeF(options.size)), shown);
    if (options.clock)
        drawClock(painter, k, options.size.width() / shown.width());
    return picture;
}

void VideoExporter::drawClock(QPainter &painter, int k, double pixelsPerUnit)
{
    const QRect area(QPoint(), options.size);
    scaleBar->paint(painter, area, pixelsPerUnit);
    // The time within the video: the same whether it was made from a capture or the window.
    const QString time = QStringLiteral("%1 s").arg(k / options.framesPerSecond, 0, 'f', 3);
    const QFontMetrics metrics(painter.font());
    const QRect plate(6, 6, metrics.horizontalAdvance(time) + 8, metrics.height() + 4);
    painter.fillRect(plate, QColor(255, 255, 255, 200));
    painter.setPen(Qt::black);
    painter.drawText(plate, Qt::AlignCenter, time);
}

QString VideoExporter::run(FrameSink &sink, const std::function<bool(int done)> &goOn)
{
    for (int k = 0; k < frames; ++k) {
        QString error = playback->moveTo(frameMs(k));
        if (error.isEmpty())
            error = sink.add(draw(k));
        if (!error.isEmpty())
            return error;
        // Whatever the scene queued for views it has none of.
        QCoreApplication::processEvents();
        if (!goOn(k + 1))
            return tr("cancelled");
    }
    return sink.finish();
}
