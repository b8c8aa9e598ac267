// libFuzzer target: arbitrary bytes, cut into arbitrary pieces, through the same path the
// socket takes: zero-byte rule, buffering and resynchronisation, framing, number reading,
// robot lookup and applyRecord into a real scene; then frames of that scene are painted, with
// trails on, fitted to every robot and at 1:1 around the first few, as a view would.
#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "scene/viewer.h"

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the process ends: libFuzzer leaves through exit(), after Qt's own
    // statics, where destroying the application would crash.
    static QApplication *application = new QApplication(*argc, *argv);
    Q_UNUSED(application);
    return 0;
}

namespace {

constexpr int maxRobotsPainted = 1000;

void paintFrame(Viewer &scene, const QRectF &source, QSize size)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(), size), source, Qt::KeepAspectRatio);
}

void paintFrames(Viewer &scene)
{
    // Kept quick, so that the fuzzer tries many inputs: few robots are enough to reach every
    // drawing path, and with little time for making images the cache's stand-ins are drawn too.
    if (scene.robots.size() > maxRobotsPainted)
        return;
    scene.figures.setBuildBudgetMs(1);
    scene.trails.setAll(true);
    for (int sample = 0; sample < 2; ++sample)
        scene.trails.sample(scene.robots, scene.nowMs());
    paintFrame(scene, scene.shownArea(), QSize(96, 64));
    for (int i = 0; i < scene.robots.size() && i < 3; ++i) {
        QRectF around(0, 0, 120, 90);
        around.moveCenter(scene.robots[i]->pos());
        paintFrame(scene, around, QSize(120, 90));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReceiveDataFromServer link;
    // The first byte of each piece says how long the piece is, so the fuzzer also
    // explores how the stream is split across arrivals.
    size_t at = 0;
    while (at < size) {
        const size_t piece = std::min(size - at - 1, size_t(data[at]) * 4 + 1);
        link.receiveBytes(QByteArray(reinterpret_cast<const char *>(data + at + 1), int(piece)));
        at += piece + 1;
        // Records beyond a call's share are applied through the event loop, as in the program.
        QCoreApplication::sendPostedEvents();
    }
    // Ask every robot for its ears, as a paint would, then paint.
    for (const Robot *robot : link.scene.robots)
        link.scene.collides(robot);
    paintFrames(link.scene);
    return 0;
}
