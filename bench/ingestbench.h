#pragma once

class BenchReport;

// Records per second that the live viewer (link, scene and an offscreen 1280 x 800 view at
// 1:1) absorbs from a real loopback socket while 10,000 robots are updated.
void runIngestBench(BenchReport &report, bool quick);
