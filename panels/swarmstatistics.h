#pragma once

#include "link/protocol.h"
#include "scene/swarmsummary.h"

#include <QTimer>
#include <QWidget>

#include <deque>

class HistogramChart;
class QComboBox;
class QLabel;
class Sparkline;
class Viewer;

// Swarm statistics of one carried value, a few times a second while shown: a histogram over
// the robots shown (or those in the area that limits the colour range), their count, least
// and greatest, and the mean and percentiles over the last minute. The value is the one
// colouring the robots until the user picks another here.
class SwarmStatistics : public QWidget
{
    Q_OBJECT

public:
    static constexpr int refreshesPerSecond = 4;
    static constexpr int trendSeconds = 60;

    explicit SwarmStatistics(const Viewer *scene, QWidget *parent = nullptr);

    protocol::Field field() const;
    // Summarises the moment shown now; the timer calls it while the panel is visible.
    void refresh();
    const SwarmSummary &summary() const { return latest; }
    QString numbersText() const;
    const Sparkline *trend() const { return trendPlot; }
    HistogramChart *histogram() const { return chart; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Sample
    {
        qint64 ms;
        SwarmSummary summary;
    };

    void pick(int index);
    void followColouring();
    void keepSample(qint64 nowMs);
    void plotTrend();

    const Viewer *scene;
    QComboBox *valueBox;
    QLabel *numbers;
    HistogramChart *chart;
    Sparkline *trendPlot;
    QTimer timer;
    bool pickedHere = false;
    SwarmSummary latest;
    std::deque<Sample> samples;
};
