#pragma once

#include "link/protocol.h"

#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <deque>
#include <vector>

class QGridLayout;
class QLabel;
class RecordHistory;
class Robot;
class RobotSelection;
class Sparkline;
class Viewer;

// The selected robot's latest record and its carried values, named as the companion simulator
// means them, with plots of the 30 seconds before the moment shown. The values stand in two
// columns where the width allows, in one where it does not. Works only while it is shown.
class RobotDetails : public QWidget
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 100;
    static constexpr int historySeconds = 30;
    static constexpr int historySamples = historySeconds * 1000 / refreshMs;
    // Samples are kept this long, so that a moment of the past shows its plots.
    static constexpr int keptSeconds = 30 * 60;
    // The most kept records a refresh reads through for a robot's past (some 30 ms).
    static constexpr double recordsReadPerRefresh = 200'000;

    RobotDetails(const Viewer *scene, const RobotSelection *selection, QWidget *parent = nullptr);

    // Where the stream's past is kept: the plots of a moment then, or of a robot selected
    // since, are read from it. Without it they hold only what was sampled while selected.
    void setKept(const RecordHistory *records) { kept = records; }

    void refresh();
    QColor swatchColour() const { return swatch; }
    QString valueText(const QString &name) const;
    const QVector<Sparkline *> &plots() const { return sparklines; }
    int samples() const { return int(history.size()); }
    // The least width that holds every name and value whole, in one column or in two.
    int widthFor(int columns) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    using Sample = std::array<float, protocol::carriedCount>;
    struct Stamped
    {
        qint64 ms; // when the sample was taken, on the scene's live clock
        Sample values;
    };
    // The rows above the carried values, which follow in record order.
    enum FixedRow { RobotRow, PositionRow, HeadingRow, AgeRow, fixedRowCount };

    void addRow(const QString &name);
    void arrange(int columns);
    void showRecord(const Robot &robot);
    void startOver();
    void keepSample(const Sample &sample);
    // Makes the samples tell the robot's values over the plots' span ending at `endMs`, read
    // from the kept records where they lack them.
    void coverSpanTo(qint64 endMs, uint32_t number);
    // The samples start again from the kept records, read back from `endMs` towards `fromMs`.
    void readBack(uint32_t number, qint64 fromMs, qint64 endMs);
    // Kept records from `fromMs` (or as far as a refresh affords) up to the first sample.
    void readEarlier(uint32_t number, qint64 fromMs);
    // Kept records after the last sample up to `endMs`.
    void readLater(uint32_t number, qint64 endMs);
    // How far back from `toMs`, no further than `fromMs`, one refresh reads.
    qint64 readableFrom(qint64 fromMs, qint64 toMs) const;
    // The robot's records kept from `fromMs` to `toMs`, the one that stood at `fromMs` first.
    std::vector<Stamped> readKept(uint32_t number, qint64 fromMs, qint64 toMs) const;
    // Samples older than the keeping span, counted back from the newest, are let go.
    void dropSamplesPastKeeping();
    void updatePlots();
    // The samples a plot of the moment shown draws, oldest first: one per refresh interval, the
    // robot's values as they stood then.
    QVector<const Sample *> plotted() const;

    const Viewer *scene;
    const RobotSelection *selection;
    QTimer timer;
    QGridLayout *grid;
    QWidget *robotCell;
    QLabel *swatchLabel;
    QColor swatch;
    QVector<QLabel *> names;
    QVector<QLabel *> values;
    QVector<Sparkline *> sparklines;
    std::deque<Stamped> history;
    const RecordHistory *kept = nullptr;
    // The span the samples tell the robot's values over.
    qint64 coveredFrom = 0;
    qint64 coveredTo = 0;
    int valueColumns = 0;
};
