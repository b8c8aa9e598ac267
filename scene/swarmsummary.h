#pragma once

#include "link/protocol.h"

#include <QVector>

#include <vector>

class Viewer;

// What a carried value looks like across the swarm at one moment: how many robots, its least,
// greatest and mean, its 10th, 50th and 90th percentiles, and a histogram.
class SwarmSummary
{
public:
    static constexpr int defaultBins = 20;

    // Over every robot shown, or those inside the area that limits the colour range.
    static SwarmSummary of(const Viewer &scene, protocol::Field field, int binCount = defaultBins);
    static SwarmSummary of(std::vector<double> values, int binCount = defaultBins);
    // The value below which a share p (0 to 1) of sorted values lies, between neighbours where
    // it falls between them.
    static double percentile(const std::vector<double> &sorted, double p);

    int count = 0;
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    double p10 = 0;
    double p50 = 0;
    double p90 = 0;
    // Robots per bin; bin k holds values from binLow + k × binWidth, the last one its end too.
    QVector<int> bins;
    double binLow = 0;
    double binWidth = 1;

private:
    void fillBins(const std::vector<double> &sorted, int binCount);
};
