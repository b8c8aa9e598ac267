/*
 * Summarises one carried value of the robots and shows the result as a line of numbers, a
 * histogram and a trend plot. A refresh works in a fixed order: settle which value is shown,
 * summarise it, store the summary as a sample, then draw from the summary and the samples. The
 * samples must all be of one value, so both ways of changing the choice empty them. The timer runs
 * only between the show and hide events.
 */
#include "panels/swarmstatistics.h"

#include "panels/histogramchart.h"
#include "panels/sparkline.h"
#include "scene/viewer.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

SwarmStatistics::SwarmStatistics(const Viewer *scene, QWidget *parent)
    : QWidget(parent)
    , scene(scene)
    , valueBox(new QComboBox)
    , numbers(new QLabel)
    , chart(new HistogramChart)
    , trendPlot(new Sparkline(tr("Last %1 s").arg(trendSeconds)))
{
    // Each entry carries its field's number as data, so field() does not depend on the order of
    // the list.
    for (const protocol::Field field : BodyColouring::choices())
        valueBox->addItem(QString::fromUtf8(protocol::fields[size_t(field)].name), int(field));
    valueBox->setCurrentIndex(valueBox->findData(int(protocol::Battery)));
    numbers->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(valueBox);
    layout->addWidget(numbers);
    layout->addWidget(chart, 2);
    layout->addWidget(trendPlot, 1);
    // activated comes only from the user's choice; setCurrentIndex() in followColouring() does not
    // emit it and so cannot set pickedHere.
    connect(valueBox, qOverload<int>(&QComboBox::activated), this, &SwarmStatistics::pick);
    connect(&timer, &QTimer::timeout, this, &SwarmStatistics::refresh);
    timer.setInterval(1000 / refreshesPerSecond);
}

protocol::Field SwarmStatistics::field() const
{
    return protocol::Field(valueBox->currentData().toInt());
}

void SwarmStatistics::pick(int index)
{
    // Chosen by the user: it stays whatever colours the robots.
    pickedHere = true;
    valueBox->setCurrentIndex(index);
    samples.clear();
    refresh();
}

void SwarmStatistics::followColouring()
{
    const std::optional<protocol::Field> colouring = scene->colouring.field();
    if (pickedHere || !colouring || *colouring == field())
        return;
    valueBox->setCurrentIndex(valueBox->findData(int(*colouring)));
    samples.clear();
}

void SwarmStatistics::refresh()
{
    // Comes first because it may change what field() returns to the summary below.
    followColouring();
    latest = SwarmSummary::of(*scene, field());
    keepSample(scene->nowMs());
    numbers->setText(numbersText());
    // With no field colouring the robots the optional is empty and equals no field, so the bars
    // get the plain blue.
    const bool coloured = scene->colouring.field() == field();
    const BodyColouring &colouring = scene->colouring;
    chart->setSummary(latest, [coloured, &colouring](double value) {
        return coloured ? colouring.valueColour(value) : QColor(70, 110, 170);
    });
    plotTrend();
}

QString SwarmStatistics::numbersText() const
{
    const QLocale locale;
    const QString where = scene->colouring.limit() ? tr("in the marked area") : tr("shown");
    if (latest.count == 0)
        return tr("No robot %1.").arg(where);
    return tr("%1 robots %2 · least %3 · greatest %4")
        .arg(locale.toString(latest.count), where, locale.toString(latest.minimum, 'g', 6),
             locale.toString(latest.maximum, 'g', 6));
}

void SwarmStatistics::keepSample(qint64 nowMs)
{
    // Shown a moment of the past before the samples, the trend starts again from there.
    if (!samples.empty() && nowMs < samples.back().ms)
        samples.clear();
    samples.push_back({nowMs, latest});
    // The sample just added is stamped nowMs and ends the loop, so the deque never runs empty. At
    // 100 000 ms a sample of 39 999 goes and one of 40 000 stays.
    while (samples.front().ms < nowMs - trendSeconds * 1000)
        samples.pop_front();
}

void SwarmStatistics::plotTrend()
{
    const struct
    {
        const char *name;
        QColor colour;
        double SwarmSummary::*value;
    } lines[] = {
        {QT_TR_NOOP("mean"), QColor(0, 0, 0), &SwarmSummary::mean},
        {QT_TR_NOOP("10th"), QColor(68, 1, 84), &SwarmSummary::p10},
        {QT_TR_NOOP("50th"), QColor(33, 144, 141), &SwarmSummary::p50},
        {QT_TR_NOOP("90th"), QColor(200, 160, 0), &SwarmSummary::p90},
    };
    QVector<Sparkline::Series> series;
    for (const auto &line : lines) {
        Sparkline::Series one{tr(line.name), line.colour, {}};
        for (const Sample &sample : samples) {
            // A moment without robots has no mean or percentiles to tell, so it adds no point to
            // the lines.
            if (sample.summary.count > 0)
                one.values << float(sample.summary.*line.value);
        }
        series << one;
    }
    trendPlot->setSeries(series, trendSeconds * refreshesPerSecond, trendSeconds);
}

void SwarmStatistics::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    timer.start();
}

void SwarmStatistics::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    timer.stop();
}
