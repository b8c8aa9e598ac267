#include "video/videoexporter.h"

#include "link/receivedatafromserver.h"
#include "render/scalebar.h"
#include "scene/robot.h"
#include "video/framesink.h"
#include "view/robotselection.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QLocale>
#include <QPainter>

#include <cmath>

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

VideoExporter::VideoExporter(ExportOptions options)
    : options(std::move(options))
    , link(std::make_unique<ReceiveDataFromServer>())
    , watcher(std::make_unique<QGraphicsView>(&link->scene))
{}

VideoExporter::~VideoExporter() = default;

QString VideoExporter::prepare()
{
    const QString error = link->openCapture(options.capturePath);
    if (!error.isEmpty())
        return error;
    if (link->history.isEmpty())
        return tr("%1 holds no robot records").arg(options.capturePath);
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
    const QString span = findSpan();
    return span.isEmpty() ? surveySpan() : span;
}

QString VideoExporter::findSpan()
{
    originMs = link->captureOriginMs();
    const double lengthSeconds = (link->history.lastMs() - originMs) / 1000.0;
    const double from = options.fromSeconds.value_or(0);
    const double to = options.toSeconds.value_or(lengthSeconds);
    // A millisecond of slack: the capture counts whole ones, a user may type an end with more.
    if (from >= lengthSeconds || to > lengthSeconds + 0.001)
        return tr("the span %1 s to %2 s is outside the capture, which lasts %3 s")
            .arg(QLocale::c().toString(from), QLocale::c().toString(to),
                 QLocale::c().toString(lengthSeconds));
    startMs = originMs + std::llround(from * 1000);
    frames = int(std::max<long long>(1, std::llround((to - from) * options.framesPerSecond)));
    return QString();
}

QString VideoExporter::surveySpan()
{
    // Every robot shown during the span: those shown at its start, and every one that sends a
    // record in it, read from the records rather than applied, which would cost what the
    // frames cost once more.
    link->showMoment(startMs);
    const Viewer &scene = link->scene;
    fitted = scene.shownArea();
    const qint64 endMs = frameMs(frames - 1);
    RecordValues values;
    const auto locate = [&values](const RecordHistory::Entry &entry, QPointF &at) {
        uint32_t number = 0;
        if (!ReceiveDataFromServer::readRecord(entry, values, number))
            return false;
        at = QPointF(values[protocol::X], values[protocol::Y]);
        return true;
    };
    const HistoryChunk::Bounds sent = link->history.positionsWithin(startMs + 1, endMs, locate);
    const QPointF reach(Robot::figureReach, Robot::figureReach);
    if (!sent.empty)
        fitted |= QRectF(sent.least - reach, sent.most + reach);
    if (options.framing == ExportOptions::Framing::Follow && !findFollowed(endMs))
        return tr("robot %1 is not shown anywhere in the span").arg(options.followRobot);
    if (fitted.isNull())
        return tr("no robot is shown anywhere in the span");
    const double margin = 0.02 * std::max(fitted.width(), fitted.height());
    fitted.adjust(-margin, -margin, margin, margin);
    return QString();
}

bool VideoExporter::findFollowed(qint64 endMs)
{
    // Where it is at the start, or else where it first turns up.
    const Viewer &scene = link->scene;
    const int n = options.followRobot;
    if (n >= 0 && n < scene.robots.size() && scene.isShown(*scene.robots[n])) {
        followed = scene.robots[n]->pos();
        return true;
    }
    if (n < 0 || n >= int(Viewer::maxRobots))
        return false;
    bool seen = false;
    RecordValues values;
    link->history.forEachRecordOf(uint32_t(n), startMs, endMs, [&](const auto &entry) {
        uint32_t number = 0;
        if (seen || entry.ms <= startMs
            || !ReceiveDataFromServer::readRecord(entry, values, number))
            return;
        followed = QPointF(values[protocol::X], values[protocol::Y]);
        seen = true;
    });
    return seen;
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

QImage VideoExporter::frame(int k)
{
    link->showMoment(frameMs(k));
    QImage picture(options.size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF shown = source();
    link->scene.render(&painter, QRectF(QPointF(), QSizeF(options.size)), shown,
                       Qt::IgnoreAspectRatio);
    if (options.clock)
        drawClock(painter, k, options.size.width() / shown.width());
    return picture;
}

void VideoExporter::drawClock(QPainter &painter, int k, double pixelsPerUnit) const
{
    const QRect area(QPoint(), options.size);
    ScaleBar::paint(painter, area, pixelsPerUnit);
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
        const QString error = sink.add(frame(k));
        if (!error.isEmpty())
            return error;
        // Whatever the scene queued for views it has none of.
        QCoreApplication::processEvents();
        if (!goOn(k + 1))
            return tr("cancelled");
    }
    return sink.finish();
}
