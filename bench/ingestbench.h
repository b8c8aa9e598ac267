#pragma once

#include <QByteArray>
#include <QSize>

#include <vector>

class BenchReport;

// Records per second that the live viewer (link, scene and an offscreen window set up as the
// program's, its view 1280 x 800) absorbs from a real loopback socket while 10,000 robots are
// updated.
void runIngestBench(BenchReport &report, bool quick);

struct IngestFigures
{
    double recordsPerSecond;
    double cpuMicrosPerRecord;
    double framesPerSecond;
    // Records sent but not yet applied, on average over the first and the second half.
    double backlogEarly;
    double backlogLate;
    // The longest an event posted into the loop waited to be handled, while streaming.
    double longestInputWaitMs;
    // Processor time of the whole viewer, every thread of it, per record applied.
    double viewerCpuMicrosPerRecord;
    // Once the stream stops (when watched): the longest wait of a posted event, and how long
    // until no robot was shown any more (-1: some still were after two seconds).
    double stoppedInputWaitMs = 0;
    double goneAfterMs = 0;
};

// How the view shows the arena while records arrive.
enum class IngestView { OneToOne, Fitted, Frozen };

// The simulated swarm a stream carries.
struct StreamedSwarm
{
    int robots;
    QSize arena;
};
constexpr StreamedSwarm tenThousand{10000, QSize(4000, 2500)};
constexpr StreamedSwarm atTheCap{65536, QSize(10240, 6400)};

// One simulator tick per entry: every robot's record once.
std::vector<QByteArray> simulatorTicks(int count, StreamedSwarm swarm = tenThousand);

struct IngestRun
{
    double ticksPerSecond = 20; // 0: as fast as the viewer takes them
    int ms = 10000;
    IngestView shown = IngestView::OneToOne;
    StreamedSwarm swarm = tenThousand;
    bool watchStreamStop = false;
    // Without, the link keeps no past: what the history costs the live view.
    bool keepHistory = true;
};

// Streams the ticks as the run says, and measures the viewer meanwhile.
IngestFigures ingest(const std::vector<QByteArray> &ticks, const IngestRun &run);

// Runs the application's event loop for `ms`: what the viewer does meanwhile is measured.
void runEventLoopFor(int ms);

// The rows of a stream offered at 20 ticks a second: all applied, and frames per second.
void reportPaced(BenchReport &report, const IngestFigures &paced, const char *where);

// 65,536 robots at 20 Hz, 1.31 M records/s, fitted and at 1:1, and the stream stopping.
void runCapIngestBench(BenchReport &report, bool quick);
