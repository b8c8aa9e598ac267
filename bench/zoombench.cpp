#include "bench/zoombench.h"

#include "bench/benchreport.h"
#include "bench/benchscene.h"
#include "bench/ingestbench.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/robotview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>

namespace {

const QRectF arena(0, 0, 4000, 2500);
// The arena of a swarm at the cap, 65,536 robots, as crowded as 10,000 in the one above.
const QRectF capArena(0, 0, 10240, 6400);

// The program's scene and view over a swarm, with or without the figure cache.
struct SwarmView
{
    // `shownOn`: the screen its window stands on; none, the first.
    SwarmView(const std::vector<Pose> &poses, bool cached, const QRectF &area = arena,
              QScreen *shownOn = nullptr)
        : scene(viewerOf(poses))
        , area(area)
    {
        scene->figures.setEnabled(cached);
        configureRobotView(&view, scene.get());
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setSceneRect(area);
        view.resize(1280, 800);
        if (shownOn) {
            view.move(shownOn->geometry().topLeft());
            view.winId();
            view.windowHandle()->setScreen(shownOn);
        }
        view.show();
        QApplication::processEvents();
    }

    void zoomTo(double scale)
    {
        view.setTransform(QTransform::fromScale(scale, scale));
        view.centerOn(area.center());
    }

    void fit() { view.fitInView(area, Qt::KeepAspectRatio); }

    void turnAll()
    {
        for (Robot *robot : qAsConst(scene->robots))
            robot->setRotation(robot->rotation() + 0.7);
        // As the link does once it has applied a batch of records.
        scene->settleMoves();
    }

    // One frame of a live stream: every robot turns a little, then the view repaints.
    double frameMs()
    {
        turnAll();
        QElapsedTimer clock;
        clock.start();
        view.viewport()->repaint();
        return clock.nsecsElapsed() / 1e6;
    }

    // The same frame rendered into a pixmap of that device pixel ratio, where no screen has it.
    // The view's cached background is at its own screen's ratio and is scaled onto the pixmap,
    // which no scaled screen does.
    double frameMsAtRatio(double ratio)
    {
        turnAll();
        if (screen.isNull() || screen.devicePixelRatio() != ratio) {
            screen = QPixmap(view.viewport()->size() * ratio);
            screen.setDevicePixelRatio(ratio);
        }
        QElapsedTimer clock;
        clock.start();
        view.viewport()->render(&screen);
        return clock.nsecsElapsed() / 1e6;
    }

    std::unique_ptr<Viewer> scene;
    QRectF area;
    QGraphicsView view;
    QPixmap screen;
};

double median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
    return times[times.size() / 2];
}

void measureScales(BenchReport &report, SwarmView &cached, SwarmView &direct, int frames)
{
    std::printf("zoom, 10,000 robots turning every frame, 1280 x 800 view:\n");
    for (double scale : {1.0, 0.5, 0.32, 0.25}) {
        cached.zoomTo(scale);
        direct.zoomTo(scale);
        cached.frameMs(); // the images this scale needs are made here, once
        // Taken in turns, so that a busy moment of the machine weighs on both alike.
        std::vector<double> ours, drawn;
        for (int i = 0; i < frames; ++i) {
            ours.push_back(cached.frameMs());
            if (i % 3 == 0)
                drawn.push_back(direct.frameMs());
        }
        const double oursMs = median(ours);
        const double drawnMs = median(drawn);
        std::printf("  scale %.2f: cache %7.2f ms   drawn directly %7.2f ms   %5.1fx faster\n",
                    scale, oursMs, drawnMs, drawnMs / oursMs);
        const double faster = scale == 1 ? 5 : scale == 0.32 ? 10 : 1;
        report.add(
            {QStringLiteral("zoom %1: cache vs direct").arg(scale), oursMs, drawnMs, "ms",
             QStringLiteral("< 16 ms%1")
                 .arg(faster > 1 ? QStringLiteral(", >= %1x faster").arg(faster) : QString()),
             oursMs < 16 && oursMs * faster <= drawnMs});
    }
}

void measureZoomSteps(BenchReport &report, SwarmView &cached)
{
    // Wheel notches out from 1:1 to the whole arena and in to 2:1, each scale new to the cache.
    std::vector<double> scales;
    for (double scale = 1; scale > 0.2; scale /= 1.25)
        scales.push_back(scale);
    for (double scale = 1.25; scale <= 2.01; scale *= 1.25)
        scales.push_back(scale);
    double worst = 0;
    double worstAt = 1;
    for (double scale : scales) {
        cached.zoomTo(scale);
        const double ms = cached.frameMs();
        if (ms > worst) {
            worst = ms;
            worstAt = scale;
        }
    }
    const double peakMiB = cached.scene->figures.peakBytes() / 1048576.0;
    std::printf("  first frame after a zoom step: worst %.1f ms (at scale %.2f); cache peak %.1f "
                "MiB\n",
                worst, worstAt, peakMiB);
    report.add(
        {"zoom: worst first frame after a zoom step", worst, 100, "ms", "<= 100 ms", worst <= 100});
    report.add({"zoom: figure cache memory, peak", peakMiB, 64, "MiB", "<= 64 MiB", peakMiB <= 64});
}

double mean(const std::vector<double> &times)
{
    return std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
}

// Frames as a live view draws them with trails on (a sample every 200 ms at 60 frames a
// second), each followed by the same frame without trails, so that a busy moment of the
// machine weighs on both alike.
constexpr int framesPerSample = 60 * Trails::sampleMs / 1000;

void measureTrailFrames(SwarmView &view, int frames, int &sampled, std::vector<double> &with,
                        std::vector<double> &without)
{
    Trails none;
    for (int i = 0; i < frames; ++i) {
        if (i % framesPerSample == 0) {
            for (Robot *robot : qAsConst(view.scene->robots))
                robot->moveBy(1.5, sampled % 20 < 10 ? 1.0 : -1.0);
            view.scene->trails.sample(view.scene->robots, view.scene->nowMs());
            ++sampled;
        }
        with.push_back(view.frameMs());
        std::swap(view.scene->trails, none);
        without.push_back(view.frameMs());
        std::swap(view.scene->trails, none);
    }
}

void measureTrails(BenchReport &report, SwarmView &cached, int frames)
{
    // Ten seconds of samples on every robot, each moving a little between samples.
    cached.scene->trails.setAll(true);
    int sampled = 0;
    for (; sampled < Trails::samplesKept; ++sampled) {
        for (Robot *robot : qAsConst(cached.scene->robots))
            robot->moveBy(1.5, sampled % 20 < 10 ? 1.0 : -1.0);
        cached.scene->trails.sample(cached.scene->robots, cached.scene->nowMs());
    }
    for (double scale : {1.0, 0.32}) {
        cached.zoomTo(scale);
        // A sample's worth of frames first, unmeasured: the frames just after a zoom make the
        // figures' images anew (a row of their own), on whichever of the pair comes first.
        std::vector<double> with, without;
        measureTrailFrames(cached, framesPerSample, sampled, with, without);
        with.clear();
        without.clear();
        measureTrailFrames(cached, frames, sampled, with, without);
        // The mean, not the median: the frames that draw the trails anew count in full.
        const double withMs = mean(with);
        const double withoutMs = mean(without);
        std::printf("  trails on all 10,000 robots at scale %.2f: %.2f ms a frame (worst %.2f), "
                    "%.2f ms without\n",
                    scale, withMs, *std::max_element(with.begin(), with.end()), withoutMs);
        report.add({QStringLiteral("trails on every robot, scale %1").arg(scale), withMs, withoutMs,
                    "ms", "<= 1.25x the frame without", withMs <= 1.25 * withoutMs});
    }
    cached.scene->trails.setAll(false);
}

// Frames with the bodies coloured by a value that every robot changes before every frame, each
// followed by the same frame in the records' colours, so that a busy moment weighs on both.
void measureColouring(BenchReport &report, SwarmView &cached, int frames)
{
    BodyColouring &colouring = cached.scene->colouring;
    int step = 0;
    const auto changeValues = [&] {
        ++step;
        for (Robot *robot : qAsConst(cached.scene->robots))
            robot->setCarried(protocol::Battery, int(robot->id + step) % 101);
    };
    for (double scale : {1.0, 0.32}) {
        cached.zoomTo(scale);
        cached.frameMs();
        std::vector<double> byValue, byRecord;
        for (int i = 0; i < frames; ++i) {
            colouring.colourBy(protocol::Battery);
            changeValues();
            byValue.push_back(cached.frameMs());
            colouring.colourBy(std::nullopt);
            changeValues();
            byRecord.push_back(cached.frameMs());
        }
        const double valueMs = median(byValue);
        const double recordMs = median(byRecord);
        std::printf("  coloured by a value at scale %.2f: %.2f ms a frame, %.2f ms in the "
                    "records' colours\n",
                    scale, valueMs, recordMs);
        report.add({QStringLiteral("coloured by a value, scale %1").arg(scale), valueMs, recordMs,
                    "ms", "<= 1.05x the records' colours", valueMs <= 1.05 * recordMs});
    }
}

// The offscreen screen of this device pixel ratio, if the platform has one (set up by main;
// the offscreen platform of Qt 5 has only its one plain screen).
QScreen *screenAtRatio(double ratio)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == ratio)
            return screen;
    }
    return nullptr;
}

// Frames of two views taken in turns, so that a busy moment of the machine weighs on both
// alike; every heading's images are made first, as a live view makes them in its first
// seconds. Returns the two medians.
std::pair<double, double> framesInTurn(const std::function<double()> &first,
                                       const std::function<double()> &second,
                                       const std::function<qint64()> &cacheBytes, int frames)
{
    for (qint64 before = -1; before != cacheBytes();) {
        before = cacheBytes();
        for (int turn = 0; turn < 40; ++turn) {
            first();
            second();
        }
    }
    std::vector<double> firsts, seconds;
    for (int i = 0; i < frames; ++i) {
        firsts.push_back(first());
        seconds.push_back(second());
    }
    return {median(firsts), median(seconds)};
}

// The frame of a view with no robots on a screen of that ratio, against the same at ratio 1:
// the view's copy of its cached background, which every frame pays whatever the scene holds.
// Returns the two, at ratio 1 first.
std::pair<double, double> measureBackgroundCopy(BenchReport &report, QScreen *screen, double ratio,
                                                int frames)
{
    SwarmView plain({}, true);
    SwarmView scaled({}, true, arena, screen);
    const auto [plainMs, scaledMs] = framesInTurn([&] { return plain.frameMs(); },
                                                  [&] { return scaled.frameMs(); },
                                                  [] { return qint64(0); }, frames);
    std::printf("  ratio %.1f, no robots: %6.2f ms   at ratio 1 %6.2f ms   (the view's copy of "
                "its background)\n",
                ratio, scaledMs, plainMs);
    report.add({QStringLiteral("ratio %1, no robots, vs ratio 1").arg(ratio), scaledMs, plainMs,
                "ms", "(background copy: information)", true});
    return {plainMs, scaledMs};
}

void measureScreens(BenchReport &report, const std::vector<Pose> &poses, SwarmView &cached,
                    int frames)
{
    std::printf("screens, 10,000 robots turning, 1280 x 800 logical pixels, against ratio 1:\n");
    for (const double ratio : {2.0, 1.5}) {
        const double allowed = ratio == 2 ? 2.5 : 2;
        QScreen *const screen = screenAtRatio(ratio);
        // The same swarm on a screen of that ratio, painting its own device pixels.
        std::unique_ptr<SwarmView> scaled;
        // What the frames cost beyond a view with no robots, where there is such a screen.
        std::optional<std::pair<double, double>> empty;
        if (screen) {
            scaled = std::make_unique<SwarmView>(poses, true, arena, screen);
            empty = measureBackgroundCopy(report, screen, ratio, frames);
        } else {
            std::printf("  no screen at ratio %.1f: rendered into a pixmap of it\n", ratio);
        }
        for (double scale : {1.0, 0.5, 0.32, 0.25}) {
            cached.zoomTo(scale);
            if (scaled)
                scaled->zoomTo(scale);
            const auto [plainMs, scaledMs]
                = framesInTurn([&] { return scaled ? cached.frameMs() : cached.frameMsAtRatio(1); },
                               [&] {
                                   return scaled ? scaled->frameMs() : cached.frameMsAtRatio(ratio);
                               },
                               [&] {
                                   return cached.scene->figures.bytes()
                                          + (scaled ? scaled->scene->figures.bytes() : 0);
                               },
                               frames);
            std::printf("  ratio %.1f, scale %.2f: %6.2f ms   at ratio 1 %6.2f ms   %.2fx", ratio,
                        scale, scaledMs, plainMs, scaledMs / plainMs);
            if (empty)
                std::printf("   the robots' part %.2fx",
                            (scaledMs - empty->second) / (plainMs - empty->first));
            std::printf("\n");
            report.add({QStringLiteral("ratio %1 at zoom %2 vs ratio 1").arg(ratio).arg(scale),
                        scaledMs, plainMs, "ms", QStringLiteral("<= %1x").arg(allowed),
                        scaledMs <= allowed * plainMs});
        }
    }
}

} // namespace

void runCapBench(BenchReport &report, bool quick)
{
    const int frames = quick ? 9 : 30;
    const std::vector<Pose> poses = randomPoses(int(Viewer::maxRobots),
                                                capArena.adjusted(20, 20, -20, -20));
    SwarmView cap(poses, true, capArena);
    std::printf("the cap, 65,536 robots turning every frame, 1280 x 800 view:\n");
    struct
    {
        const char *name;
        double scale; // 0: fitted
        double goalMs;
    } const views[] = {{"1:1", 1, 10}, {"0.25", 0.25, 33}, {"fitted", 0, 33}};
    for (const auto &shown : views) {
        if (shown.scale > 0)
            cap.zoomTo(shown.scale);
        else
            cap.fit();
        cap.frameMs();
        std::vector<double> times;
        for (int i = 0; i < frames; ++i)
            times.push_back(cap.frameMs());
        const double ms = median(times);
        std::printf("  %s: %.2f ms a frame\n", shown.name, ms);
        report.add({QStringLiteral("65,536 robots turning, %1").arg(QLatin1String(shown.name)), ms,
                    shown.goalMs, "ms", QStringLiteral("< %1 ms").arg(shown.goalMs),
                    ms < shown.goalMs});
    }
}

void runZoomBench(BenchReport &report, bool quick)
{
    const std::vector<Pose> poses = randomPoses(10000, arena.adjusted(20, 20, -20, -20));
    {
        SwarmView cached(poses, true);
        SwarmView direct(poses, false);
        measureScales(report, cached, direct, quick ? 9 : 30);
        measureScreens(report, poses, cached, quick ? 9 : 30);
    }
    {
        SwarmView cached(poses, true);
        measureZoomSteps(report, cached);
        measureTrails(report, cached, quick ? 24 : 60);
        measureColouring(report, cached, quick ? 15 : 40);
    }

    const std::vector<QByteArray> ticks = simulatorTicks(20);
    const int ms = quick ? 4000 : 10000;
    reportPaced(report, ingest(ticks, {20, ms, IngestView::OneToOne}), "at 1:1");
    reportPaced(report, ingest(ticks, {20, ms, IngestView::Fitted}), "fitted");
}
