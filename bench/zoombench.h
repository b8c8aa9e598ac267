#pragma once

class BenchReport;

// 10,000 robots turning a little every frame in a 1280 x 800 view, from 1:1 down to the whole
// arena: frames from the figure cache against the figure drawn directly, the first frame after
// each zoom step, the cache's memory, and the live stream at 1:1 and fitted.
void runZoomBench(BenchReport &report, bool quick);

// 65,536 robots turning every frame in a 1280 x 800 view, at 1:1, at 0.25 and fitted.
void runCapBench(BenchReport &report, bool quick);
