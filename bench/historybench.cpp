/*
 * Measures what keeping a swarm's records costs and how quickly they can be shown, read and filmed
 * again. record plays simulated ticks into a history and times the appends alone; the reports on
 * keeping, seeking and export all start from it. The live cost comes instead from ingest runs with
 * the history on and off. Results are printed as text and added to the report as goals, or as
 * plain figures that count as met.
 */
#include "bench/historybench.h"

#include "bench/benchreport.h"
#include "bench/ingestbench.h"
#include "history/historycapture.h"
#include "link/receivedatafromserver.h"
#include "link/recordstream.h"
#include "scene/robot.h"
#include "sim/swarm.h"
#include "video/ffmpegsink.h"
#include "video/videoexporter.h"
#include "view/robotview.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr double rate = 20;
// 50 ms at 20 ticks a second. A rate that does not divide 1000 would be cut to whole milliseconds,
// and the history's clock would drift from the swarm's.
constexpr qint64 tickMs = qint64(1000 / rate);

struct SwarmSize
{
    int robots;
    QSize arena;
};

struct Recording
{
    // Bytes of the records kept, each robot's last record (held once, whatever the span) apart.
    double bytesPerRecord = 0;
    double lastRecordsBytes = 0;
    double nanosPerRecord = 0;
};

// A tick's records as the link hands them to the history: robot number and text.
std::vector<std::pair<uint32_t, std::string_view>> split(const QByteArray &tick)
{
    // A string_view owns no bytes, so the tick's text must outlive this list; record() holds it in
    // a variable for that reason.
    std::vector<std::pair<uint32_t, std::string_view>> records;
    int from = 0;
    std::string_view record;
    RecordValues values;
    while (nextRecord(tick, from, recordDelimiter, record)) {
        parseRecordFields(record, values);
        records.emplace_back(uint32_t(values[protocol::RobotNumber]), record);
    }
    return records;
}

// Keeps `seconds` of the simulator's swarm in the history, its clock the ticks' own, and
// times the keeping alone.
Recording record(RecordHistory &history, SwarmSize size, int seconds)
{
    Swarm swarm(size.robots, size.arena, 3, rate);
    qint64 keeping = 0;
    QElapsedTimer clock;
    const int ticks = seconds * int(rate);
    for (int tick = 0; tick < ticks; ++tick) {
        swarm.step();
        const QByteArray text = swarm.records();
        // Split before the clock starts, so that parsing does not count as keeping.
        const auto records = split(text);
        clock.start();
        for (const auto &[number, record] : records)
            history.append(tick * tickMs, number, record);
        keeping += clock.nsecsElapsed();
    }
    // Last records are held once per robot and do not grow with time. Left in, they would make the
    // records of a short run look larger than those of a long one.
    const double lastRecords = double(history.lastRecordsBytes());
    return {(double(history.bytesKept()) - lastRecords) / double(history.recordsKept()),
            lastRecords, double(keeping) / double(history.recordsKept())};
}

void reportKeeping(BenchReport &report, SwarmSize size, int seconds, double goalMinutes)
{
    RecordHistory history;
    const Recording recording = record(history, size, seconds);
    const double recordsPerSecond = size.robots * rate;
    // Takes the last records off the budget once and divides the rest by what a minute adds. At 20
    // bytes a record, 10,000 robots add 4 MB a second, so 512 MiB would last about 2.2 minutes
    // before that deduction.
    const double minutes = (double(RecordHistory::defaultBudgetBytes) - recording.lastRecordsBytes)
                           / (recording.bytesPerRecord * recordsPerSecond) / 60;
    std::printf("history: %d robots x 20 Hz: %.1f bytes kept per record and %.1f MiB of last "
                "records, %.0f ns to keep one: %.1f minutes in 512 MiB\n",
                size.robots, recording.bytesPerRecord, recording.lastRecordsBytes / (1 << 20),
                recording.nanosPerRecord, minutes);
    report.add({QStringLiteral("history: %1 robots x 20 Hz kept in 512 MiB").arg(size.robots),
                minutes, goalMinutes, "min", QStringLiteral(">= %1 min").arg(goalMinutes),
                minutes >= goalMinutes});
    // The two rows below are stated for 200,000 records a second, which is 10,000 robots at 20 Hz,
    // so a smaller swarm has no part in them.
    if (size.robots < 10000)
        return;
    report.add(
        {"history: bytes kept per record", recording.bytesPerRecord, 0, "B", "(figure)", true});
    // Nanoseconds of work in each second, as a percentage: 300 ns a record times 200,000 records
    // is 0.06 s, or 6% of a core.
    const double share = recording.nanosPerRecord * 200000 / 1e9 * 100;
    report.add({"history: keeping 200,000 records/s, share of a core", share, 10, "%", "<= 10%",
                share <= 10});
}

// A robot picked out while the past is shown: the inspector reads its records over the plots'
// span from the history, every other robot's passed over.
void reportOneRobotsPast(BenchReport &report, const RecordHistory &history)
{
    QElapsedTimer clock;
    clock.start();
    int records = 0;
    // The history must hold at least two different moments, since the time measured is divided by
    // this span.
    const qint64 span = history.lastMs() - history.firstMs();
    history.forEachRecordOf(4242, history.firstMs(), history.lastMs(),
                            [&records](const RecordHistory::Entry &) { ++records; });
    const double ms = clock.nsecsElapsed() / 1e6;
    // Scaled in proportion to 30 s: 5 ms for a history of 10 s counts as 15 ms.
    const double perThirty = ms * 30000 / double(span);
    std::printf("history: one robot's %d records read from %.1f s of 10,000 robots in %.1f ms, "
                "%.0f ms for the inspector's 30 s\n",
                records, span / 1000.0, ms, perThirty);
    report.add({"history: one robot's 30 s read, spread over refreshes, 10,000 robots", perThirty,
                0, "ms", "(figure)", true});
}

// Shows moments of the history at random, as dragging the timeline does.
void reportSeeking(BenchReport &report, int seconds, int moments)
{
    // Declared before the view, so the scene it holds is still there when the view is destroyed.
    ReceiveDataFromServer link;
    const SwarmSize size{10000, QSize(4000, 2500)};
    record(link.history, size, seconds);
    QGraphicsView view;
    configureRobotView(&view, &link.scene);
    view.resize(1280, 800);
    view.fitInView(QRectF(QPointF(0, 0), size.arena), Qt::KeepAspectRatio);

    // The first moment shown makes the swarm's robots, as the live stream would have.
    link.showMoment(link.history.lastMs());
    // The fixed seed asks for the same sequence of random offsets in each run.
    QRandomGenerator random(5);
    double slowest = 0;
    QElapsedTimer all;
    all.start();
    qint64 seeking = 0;
    for (int moment = 0; moment < moments; ++moment) {
        QElapsedTimer clock;
        clock.start();
        const double span = double(link.history.lastMs() - link.history.firstMs());
        // The offset runs from 0 up to, but not including, the span, so the moment lies within
        // what is kept.
        link.showMoment(link.history.firstMs() + qint64(random.bounded(span)));
        // Read before the grab: the seek time is that of showMoment alone, while the frame rate
        // also includes painting.
        const qint64 seek = clock.nsecsElapsed();
        seeking += seek;
        slowest = std::max(slowest, seek / 1e6);
        // grab() renders the view even though it is not shown on screen.
        view.viewport()->grab();
    }
    const double fps = moments / (all.nsecsElapsed() / 1e9);
    const double mean = seeking / 1e6 / moments;
    std::printf("history: seek with 10,000 robots %.1f ms on average, %.1f ms at most; "
                "scrubbing fitted at 1280 x 800: %.1f frames/s\n",
                mean, slowest, fps);
    report.add({"history: seek with 10,000 robots (slowest)", slowest, 50, "ms", "<= 50 ms",
                slowest <= 50});
    report.add(
        {"history: scrubbing 10,000 robots, fitted", fps, 20, "fps", ">= 20 fps", fps >= 20});
    // Uses the history filled above, after the clocks for seeking have been read.
    reportOneRobotsPast(report, link.history);
}

// The live view of 10,000 robots at 20 Hz with the history and without, run in turn so that
// the machine's own drift falls on both alike: its frames shown and, with the view frozen so
// that no frame weighs in, the processor time the whole viewer takes per record.
void reportLiveCost(BenchReport &report, int pairs, int ms)
{
    // The runs share these ticks, so keeping or not keeping is the only difference within a pair.
    const std::vector<QByteArray> ticks = simulatorTicks(20);
    for (const IngestView shown : {IngestView::Fitted, IngestView::OneToOne, IngestView::Frozen}) {
        const char *where = shown == IngestView::Fitted     ? "fitted"
                            : shown == IngestView::OneToOne ? "at 1:1"
                                                            : "frozen";
        // Indexed by the keeping flag: [1] is with the history and [0] without. Each run adds its
        // value divided by the number of pairs, so the sums end as means.
        double frames[2] = {};
        double applied[2] = {};
        double cpuMicros[2] = {};
        for (int pair = 0; pair < pairs; ++pair) {
            for (const bool keeping : {true, false}) {
                const IngestFigures live = ingest(ticks,
                                                  {20, ms, shown, tenThousand, false, keeping});
                frames[keeping] += live.framesPerSecond / pairs;
                applied[keeping] += live.recordsPerSecond / pairs;
                cpuMicros[keeping] += live.viewerCpuMicrosPerRecord / pairs;
            }
        }
        std::printf("history: live 10,000 robots x 20 Hz %s: %.1f frames/s, %.0f records/s "
                    "applied and %.2f us of processor time a record while keeping; %.1f, %.0f "
                    "and %.2f without\n",
                    where, frames[1], applied[1], cpuMicros[1], frames[0], applied[0],
                    cpuMicros[0]);
        if (shown != IngestView::Frozen) {
            // 57 frames a second with the history against 60 without give 95%, which meets the
            // goal.
            const double share = frames[1] / frames[0];
            report.add({QStringLiteral("history: live frames kept against none, %1").arg(where),
                        share * 100, 90, "%", ">= 90%", share >= 0.9});
            continue;
        }
        // Handing records to the second core included.
        const double recordingShare = (cpuMicros[1] - cpuMicros[0]) * 200000 / 1e6 * 100;
        // The cost here is in microseconds, hence 1e6: 2.5 us a record with the history and 2.1 us
        // without differ by 0.4 us, which is 0.08 s in each second, or 8% of a core. Noise can
        // push the difference below zero, which also passes.
        report.add({"history: keeping in the live viewer, share of a core at 200,000 records/s",
                    recordingShare, 10, "%", "<= 10%", recordingShare <= 10});
    }
}

// Frames ffprobe counts in a video by decoding it; -1 when it cannot.
int framesIn(const QString &video)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                   "stream=nb_read_frames", "-of", "csv=p=0", video});
    // Waits without a time limit, since decoding a long video may take longer than the default
    // wait.
    ffprobe.waitForFinished(-1);
    bool ok = false;
    // If ffprobe does not start or prints no number, the conversion fails and -1 is returned.
    const int frames = ffprobe.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? frames : -1;
}

// The simulator's 10,000 robots kept for `seconds`, saved as a capture, and filmed fitted at
// 1280 x 720 and 30 frames a second as velmora-export films it: the whole run timed, reading
// the capture included.
void reportExport(BenchReport &report, int seconds)
{
    // Skipping adds no row, so a machine without ffmpeg does not fail the report.
    if (FfmpegSink::program().isEmpty()) {
        std::printf("export: skipped, ffmpeg is not installed\n");
        return;
    }
    RecordHistory history;
    // One second more than is filmed: ticks for 10 s end at 9,950 ms, which would leave the film's
    // last moments without new records.
    record(history, {10000, QSize(4000, 2500)}, seconds + 1);
    // The folder and the files in it are deleted when this goes out of scope, so the video's
    // frames must be counted before the function returns.
    QTemporaryDir folder;
    ExportOptions options;
    options.capturePath = folder.filePath(QStringLiteral("swarm.capture"));
    options.outputPath = folder.filePath(QStringLiteral("swarm.mp4"));
    options.toSeconds = seconds;
    QString error;
    if (!saveHistoryCapture(history, 0, history.lastMs(), options.capturePath, error)) {
        std::printf("export: %s\n", qPrintable(error));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    VideoExporter exporter(options);
    // From here on the first error stops the later steps but not the reporting: the rows are still
    // added, and the speed goal then counts as missed.
    error = exporter.prepare();
    FfmpegSink sink(options.outputPath, options.size, options.framesPerSecond);
    if (error.isEmpty())
        error = sink.open();
    if (error.isEmpty())
        error = exporter.run(sink, [](int) { return true; });
    const double fps = exporter.frameCount() / (clock.nsecsElapsed() / 1e9);
    const int frames = framesIn(options.outputPath);
    std::printf("export: %d robots fitted at 1280 x 720: %d frames at %.1f frames/s, "
                "%d in the video %s\n",
                10000, exporter.frameCount(), fps, frames, qPrintable(error));
    report.add({"export: 10,000 robots, 1280 x 720 fitted, rendered and encoded", fps, 30, "fps",
                ">= 30 fps", error.isEmpty() && fps >= 30});
    // A video of 10 s at 30 frames a second must hold exactly 300 frames; one that cannot be read
    // counts as -1 and misses the goal.
    report.add({"export: frames in the video, against duration x rate", double(frames),
                seconds * options.framesPerSecond, "", "equal",
                frames == seconds * options.framesPerSecond});
}

} // namespace

void runHistoryBench(BenchReport &report, bool quick)
{
    // A quick run shortens the recording but keeps the goals, because the minutes are worked out
    // from the cost per record and not from the time recorded.
    reportKeeping(report, {10000, QSize(4000, 2500)}, quick ? 10 : 30, 2);
    reportKeeping(report, {1000, QSize(1600, 1000)}, quick ? 20 : 60, 20);
    reportSeeking(report, quick ? 10 : 20, quick ? 20 : 60);
    reportLiveCost(report, quick ? 2 : 3, quick ? 3000 : 6000);
}

void runExportBench(BenchReport &report, bool quick)
{
    reportExport(report, quick ? 10 : 60);
}
