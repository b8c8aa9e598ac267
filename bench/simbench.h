#pragma once

class BenchReport;

// The companion simulator at the cap, 65,536 robots at 20 Hz: how fast a tick's records are
// made, and how many records a second velmora-sim sends to a reader that takes everything.
void runSimBench(BenchReport &report, bool quick);
