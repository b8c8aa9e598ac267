#pragma once

class BenchReport;

// What the live statistics widget costs: one refresh over 10,000 robots, as a share of a core.
void runStatisticsBench(BenchReport &report);

// One refresh of the shown inspector: the selected robot's values and 30 seconds of plots.
void runDetailsBench(BenchReport &report);

// One refresh of the swarm statistics panel over 10,000 robots, a minute of trend behind it.
void runSwarmStatisticsBench(BenchReport &report);
