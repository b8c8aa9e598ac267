#pragma once

class BenchReport;

// What keeping the stream's past costs and how fast a moment of it is shown: bytes and time
// per record kept, and seeking and scrubbing with 10,000 robots.
void runHistoryBench(BenchReport &report, bool quick);

// Filming the history: frames rendered and encoded per second, 10,000 robots fitted at 720p.
void runExportBench(BenchReport &report, bool quick);
