#include "bench/ingestbench.h"

#include "app/windowbehaviours.h"
#include "bench/benchreport.h"
#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "sim/swarm.h"
#include "view/robotview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGraphicsView>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A simulator on its own thread with a plain socket, so that sending costs the viewer nothing.
class StreamingPeer
{
public:
    StreamingPeer(const std::vector<QByteArray> &ticks, int robotsPerTick)
        : ticks(ticks)
        , robotsPerTick(robotsPerTick)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }

    ~StreamingPeer()
    {
        stop();
        ::close(listener);
    }

    // Sends ticks at `ticksPerSecond`, or as fast as the viewer takes them when 0.
    void start(double ticksPerSecond)
    {
        sender = std::thread([this, ticksPerSecond] {
            connection = ::accept(listener, nullptr, nullptr);
            char greeting[44];
            ::recv(connection, greeting, sizeof greeting, MSG_WAITALL);
            const auto begin = std::chrono::steady_clock::now();
            for (size_t i = 0; !stopping; ++i) {
                if (ticksPerSecond > 0)
                    std::this_thread::sleep_until(
                        begin + std::chrono::duration<double>(i / ticksPerSecond));
                const QByteArray &tick = ticks[i % ticks.size()];
                if (::send(connection, tick.constData(), size_t(tick.size()), MSG_NOSIGNAL)
                    != tick.size())
                    break;
                recordsSent += uint64_t(robotsPerTick);
            }
        });
    }

    void stop()
    {
        stopping = true;
        // A send blocked on a viewer that no longer reads returns once the socket shuts down.
        if (connection >= 0)
            ::shutdown(connection, SHUT_RDWR);
        if (sender.joinable())
            sender.join();
        if (connection >= 0)
            ::close(connection);
        connection = -1;
    }

    // Processor time the sending thread has taken so far.
    double cpuSeconds()
    {
        clockid_t clock{};
        timespec now{};
        if (!sender.joinable() || pthread_getcpuclockid(sender.native_handle(), &clock) != 0
            || clock_gettime(clock, &now) != 0)
            return 0;
        return double(now.tv_sec) + now.tv_nsec / 1e9;
    }

    quint16 port = 0;
    std::atomic<uint64_t> recordsSent{0};

private:
    const std::vector<QByteArray> &ticks;
    const int robotsPerTick;
    int listener = -1;
    std::atomic<int> connection{-1};
    std::thread sender;
    std::atomic<bool> stopping{false};
};

// Counts the frames the view actually paints.
class FrameCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        frames += event->type() == QEvent::Paint;
        return false;
    }
    int frames = 0;
};

// Posts an event into the loop every 10 ms and notes how long each waited to be handled: what
// a key press would wait.
class InputWaitProbe : public QObject
{
public:
    InputWaitProbe()
    {
        clock.start();
        QObject::connect(&poster, &QTimer::timeout, this, [this] {
            QCoreApplication::postEvent(this, new Posted(clock.nsecsElapsed()));
        });
        poster.start(10);
    }

    // The longest wait since the last call, in milliseconds.
    double takeLongestMs() { return std::exchange(longestMs, 0.0); }

protected:
    void customEvent(QEvent *event) override
    {
        const double waitedMs = (clock.nsecsElapsed() - static_cast<Posted *>(event)->at) / 1e6;
        longestMs = std::max(longestMs, waitedMs);
    }

private:
    struct Posted : QEvent
    {
        explicit Posted(qint64 at)
            : QEvent(QEvent::User)
            , at(at)
        {}
        qint64 at;
    };

    QElapsedTimer clock;
    QTimer poster;
    double longestMs = 0;
};

// Whether any robot still stands in the view: it leaves when a paint finds it stale. One out of
// view is not painted, so it keeps its record until it is scrolled into view, and leaves then.
bool anyDrawn(const Viewer &scene, const QGraphicsView &view)
{
    const double reach = Robot::figureReach;
    const QRectF shown = view.mapToScene(view.viewport()->rect())
                             .boundingRect()
                             .adjusted(-reach, -reach, reach, reach);
    return std::any_of(scene.robots.cbegin(), scene.robots.cend(), [&shown](const Robot *robot) {
        return robot->hasData && shown.contains(robot->pos());
    });
}

// After the stream stops: how long until no robot is shown any more (-1: not within two
// seconds), and the longest wait of a posted event meanwhile.
void watchStreamStop(const Viewer &scene, const QGraphicsView &view, InputWaitProbe &probe,
                     IngestFigures &figures)
{
    probe.takeLongestMs();
    QElapsedTimer clock;
    clock.start();
    figures.goneAfterMs = -1;
    while (clock.elapsed() < 2000) {
        runEventLoopFor(10);
        if (figures.goneAfterMs < 0 && !anyDrawn(scene, view))
            figures.goneAfterMs = double(clock.elapsed());
    }
    figures.stoppedInputWaitMs = probe.takeLongestMs();
}

// A window set up as the program sets up its own, around a view of the link's scene: its
// overlays, status labels and the robots' staleness all cost what they cost users.
class LiveWindow
{
public:
    explicit LiveWindow(ReceiveDataFromServer &link)
        : view(new QGraphicsView)
    {
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.setCentralWidget(central);
        configureRobotView(view, &link.scene);
        addWindowBehaviours(&window, view, layout, &link);
    }

    // Shows the window sized so that its view is `viewSize`.
    void show(QSize viewSize)
    {
        window.show();
        QApplication::processEvents();
        window.resize(window.size() + viewSize - view->size());
        QApplication::processEvents();
    }

    QMainWindow window;
    QGraphicsView *const view;
};

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

} // namespace

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<QByteArray> simulatorTicks(int count, StreamedSwarm streamed)
{
    Swarm swarm(streamed.robots, streamed.arena, 3, 20);
    std::vector<QByteArray> ticks;
    for (int i = 0; i < count; ++i) {
        swarm.step();
        ticks.push_back(swarm.records());
    }
    return ticks;
}

IngestFigures ingest(const std::vector<QByteArray> &ticks, const IngestRun &run)
{
    const int ms = run.ms;
    ReceiveDataFromServer link;
    if (!run.keepHistory)
        link.history.setBudget(0);
    LiveWindow window(link);
    QGraphicsView &view = *window.view;
    if (run.shown == IngestView::Frozen)
        view.setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    const QRectF arena(QPointF(), run.swarm.arena);
    view.setSceneRect(arena);
    window.show(QSize(1280, 800));
    view.centerOn(arena.center());
    if (run.shown == IngestView::Fitted)
        view.fitInView(arena, Qt::KeepAspectRatio);
    FrameCounter counter;
    view.viewport()->installEventFilter(&counter);

    StreamingPeer peer(ticks, run.swarm.robots);
    peer.start(run.ticksPerSecond);
    link.connectToServer(QStringLiteral("127.0.0.1"), peer.port);
    runEventLoopFor(500);

    // The backlog is sampled all along: one that grows shows a viewer falling behind.
    QElapsedTimer clock;
    std::vector<std::pair<double, double>> backlogSamples;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Signed: the viewer may apply a tick before the sender has counted it sent.
        backlogSamples.emplace_back(clock.elapsed(),
                                    double(peer.recordsSent) - double(link.appliedRecordCount()));
    });
    sampler.start(20);

    const uint64_t appliedBefore = link.appliedRecordCount();
    const int framesBefore = counter.frames;
    const double cpuBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    // The whole viewer's, both cores: the process's but for the peer's sending.
    const double viewerCpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - peer.cpuSeconds();
    InputWaitProbe probe;
    clock.start();
    runEventLoopFor(ms);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const uint64_t applied = link.appliedRecordCount() - appliedBefore;
    const double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    const double viewerCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - peer.cpuSeconds()
                             - viewerCpuBefore;
    const double longestInputWaitMs = probe.takeLongestMs();
    peer.stop();

    double backlogSum[2] = {};
    int sampleCount[2] = {};
    for (const auto &[at, backlog] : backlogSamples) {
        const int half = at < ms / 2.0 ? 0 : 1;
        backlogSum[half] += backlog;
        ++sampleCount[half];
    }
    IngestFigures figures{applied / seconds,
                          cpu / double(applied) * 1e6,
                          (counter.frames - framesBefore) / seconds,
                          backlogSum[0] / qMax(1, sampleCount[0]),
                          backlogSum[1] / qMax(1, sampleCount[1]),
                          longestInputWaitMs,
                          viewerCpu / double(applied) * 1e6};
    if (run.watchStreamStop)
        watchStreamStop(link.scene, view, probe, figures);
    return figures;
}

void reportPaced(BenchReport &report, const IngestFigures &paced, const char *where)
{
    const int robots = tenThousand.robots;
    const double offered = 20.0 * robots;
    std::printf("ingest, 10,000 robots at 20 updates a second (200,000 records/s offered), %s:\n",
                where);
    std::printf("  applied %.0f records/s, %.2f us CPU per record, %.1f frames/s\n",
                paced.recordsPerSecond, paced.cpuMicrosPerRecord, paced.framesPerSecond);
    std::printf("  backlog %.0f records (%.0f ms of stream) in the first half, %.0f (%.0f ms) in "
                "the second\n",
                paced.backlogEarly, paced.backlogEarly / offered * 1e3, paced.backlogLate,
                paced.backlogLate / offered * 1e3);
    // Keeping up: (nearly) everything offered is applied, and the backlog does not grow by
    // more than one simulator tick over the run.
    const bool keptUp = paced.recordsPerSecond >= 0.97 * offered
                        && paced.backlogLate <= paced.backlogEarly + robots;
    report.add({QStringLiteral("live 200k records/s %1: applied").arg(where),
                paced.recordsPerSecond / 1e3, offered / 1e3, "k/s", "all, no growing backlog",
                keptUp});
    report.add({QStringLiteral("live 200k records/s %1: frames").arg(where), paced.framesPerSecond,
                30, "fps", ">= 30 (aim 60)", paced.framesPerSecond >= 30});
}

void runIngestBench(BenchReport &report, bool quick)
{
    const std::vector<QByteArray> ticks = simulatorTicks(20);
    const int ms = quick ? 4000 : 10000;

    const IngestFigures flood = ingest(ticks, {0, ms, IngestView::OneToOne});
    std::printf("ingest, as fast as the viewer takes them:\n");
    std::printf("  applied %.0f records/s, %.2f us CPU per record, %.1f frames/s\n",
                flood.recordsPerSecond, flood.cpuMicrosPerRecord, flood.framesPerSecond);
    report.add({"ingest: maximum sustained records/s", flood.recordsPerSecond / 1e3, 200, "k/s",
                "(stated)", true});

    // The same flood with the view frozen: what the link and the scene alone can absorb.
    const IngestFigures frozen = ingest(ticks, {0, ms, IngestView::Frozen});
    std::printf("ingest, as fast as possible with the view frozen (link and scene alone):\n");
    std::printf("  applied %.0f records/s, %.2f us CPU per record\n", frozen.recordsPerSecond,
                frozen.cpuMicrosPerRecord);
    report.add({"ingest: records/s, view frozen", frozen.recordsPerSecond / 1e3, 200, "k/s",
                "(link and scene alone)", frozen.recordsPerSecond >= 200000});
}

void runCapIngestBench(BenchReport &report, bool quick)
{
    const std::vector<QByteArray> ticks = simulatorTicks(20, atTheCap);
    const double offered = 20.0 * atTheCap.robots;
    const int ms = quick ? 4000 : 10000;
    for (const IngestView shown : {IngestView::Fitted, IngestView::OneToOne}) {
        const char *where = shown == IngestView::Fitted ? "fitted" : "at 1:1";
        const IngestFigures live = ingest(ticks, {20, ms, shown, atTheCap, true});
        const double behindMs = live.backlogLate / offered * 1e3;
        std::printf("ingest, 65,536 robots at 20 Hz (1.31M records/s offered), %s:\n", where);
        std::printf("  applied %.0f records/s, %.1f frames/s, %.0f ms of stream behind, longest "
                    "input wait %.0f ms\n",
                    live.recordsPerSecond, live.framesPerSecond, behindMs, live.longestInputWaitMs);
        std::printf("  stream stopped: robots gone after %.0f ms, longest input wait %.0f ms\n",
                    live.goneAfterMs, live.stoppedInputWaitMs);
        const QString row = QStringLiteral("live 1.31M records/s %1: ").arg(QLatin1String(where));
        report.add({row + "applied", live.recordsPerSecond / 1e6, offered / 1e6, "M/s", "all",
                    live.recordsPerSecond >= 0.97 * offered});
        report.add(
            {row + "frames", live.framesPerSecond, 30, "fps", ">= 30", live.framesPerSecond >= 30});
        // The peer waits on a viewer that falls behind, so the backlog alone says little: the
        // stream is only as fresh as this when every record is applied too.
        report.add({row + "stream behind", behindMs, 100, "ms", "<= 100 ms, all applied",
                    behindMs <= 100 && live.recordsPerSecond >= 0.97 * offered});
        report.add({row + "longest input wait", live.longestInputWaitMs, 100, "ms", "<= 100 ms",
                    live.longestInputWaitMs <= 100});
        if (shown == IngestView::Fitted) {
            report.add({"stream stops, 65,536 shown: gone after", live.goneAfterMs, 1200, "ms",
                        "<= 1200 ms", live.goneAfterMs >= 0 && live.goneAfterMs <= 1200});
            report.add({"stream stops, 65,536 shown: longest input wait", live.stoppedInputWaitMs,
                        100, "ms", "<= 100 ms", live.stoppedInputWaitMs <= 100});
        }
    }
}
