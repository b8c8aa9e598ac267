#pragma once

#include <QByteArray>

#include <vector>

class BenchReport;

// Records per second that the live viewer (link, scene and an offscreen 1280 x 800 view)
// absorbs from a real loopback socket while 10,000 robots are updated.
void runIngestBench(BenchReport &report, bool quick);

struct IngestFigures
{
    double recordsPerSecond;
    double cpuMicrosPerRecord;
    double framesPerSecond;
    // Records sent but not yet applied, on average over the first and the second half.
    double backlogEarly;
    double backlogLate;
};

// How the view shows the 4000 x 2500 arena while records arrive.
enum class IngestView { OneToOne, Fitted, Frozen };

// One simulator tick per entry: every one of the 10,000 robots' records once.
std::vector<QByteArray> simulatorTicks(int count);

// Streams the ticks at the given rate (0: as fast as the viewer takes them) for `ms`.
IngestFigures ingest(const std::vector<QByteArray> &ticks, double ticksPerSecond, int ms,
                     IngestView shown);

// Runs the application's event loop for `ms`: what the viewer does meanwhile is measured.
void runEventLoopFor(int ms);

// The rows of a stream offered at 20 ticks a second: all applied, and frames per second.
void reportPaced(BenchReport &report, const IngestFigures &paced, const char *where);
