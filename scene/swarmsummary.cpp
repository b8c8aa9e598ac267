/*
 * Reduces one field's values across a scene's robots to summary figures and a histogram. The scene
 * overload gathers the values of shown robots that the colouring counts, then hands them to the
 * vector overload. That one sorts them once, and the extremes, percentiles and bins rely on that
 * order.
 */
#include "scene/swarmsummary.h"

#include "scene/robot.h"
#include "scene/viewer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

SwarmSummary SwarmSummary::of(const Viewer &scene, protocol::Field field, int binCount)
{
    std::vector<double> values;
    values.reserve(size_t(scene.robots.size()));
    scene.forEachShown([&](const Robot &robot) {
        if (scene.colouring.counts(robot))
            values.push_back(robot.carried(field));
    });
    return of(std::move(values), binCount);
}

SwarmSummary SwarmSummary::of(std::vector<double> values, int binCount)
{
    SwarmSummary summary;
    // With no values, the count stays 0 and bins stays empty.
    if (values.empty())
        return summary;
    std::sort(values.begin(), values.end());
    summary.count = int(values.size());
    summary.minimum = values.front();
    summary.maximum = values.back();
    summary.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    summary.p10 = percentile(values, 0.1);
    summary.p50 = percentile(values, 0.5);
    summary.p90 = percentile(values, 0.9);
    // Reads minimum and maximum, so both must be set by now.
    summary.fillBins(values, binCount);
    return summary;
}

double SwarmSummary::percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    // For ten values and p = 0.9 the rank is 8.1: a tenth of the way from sorted[8] to sorted[9].
    const double rank = p * double(sorted.size() - 1);
    const auto below = size_t(std::floor(rank));
    // At p = 1 there is no next element, so the last one stands in.
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (rank - double(below)) * (sorted[above] - sorted[below]);
}

void SwarmSummary::fillBins(const std::vector<double> &sorted, int binCount)
{
    // Whole numbers over a short range get a bin each, centred on it: a flag shows two bars.
    const double span = maximum - minimum;
    if (span < binCount) {
        binCount = int(span) + 1;
        binLow = minimum - 0.5;
        binWidth = 1;
    } else {
        binLow = minimum;
        binWidth = span / binCount;
    }
    bins = QVector<int>(binCount, 0);
    // From 0 to 100 in 20 bins, 100 itself gives index 20; the clamp puts it in bin 19.
    for (const double value : sorted)
        ++bins[std::min(binCount - 1, int((value - binLow) / binWidth))];
}
