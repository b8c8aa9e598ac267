#pragma once

class BenchReport;

// One full repaint with 1,000 robots in view at 1:1 and 10,000 zoomed out to fit, against
// the straightforward robot and against the same figures drawn with no collision work.
void runFrameBench(BenchReport &report, bool quick);
