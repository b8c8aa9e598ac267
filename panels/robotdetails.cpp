#include "panels/robotdetails.h"

#include "history/recordhistory.h"
#include "link/recordstream.h"
#include "panels/sparkline.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/robotselection.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

using RobotDetailsSample = std::array<float, protocol::carriedCount>;

namespace {

// A carried value's label: its name, with its unit where it has one.
QString labelOf(protocol::Field field)
{
    const protocol::FieldInfo &info = protocol::fields[field];
    const QString name = QCoreApplication::translate("RobotDetails", info.name);
    return *info.unit ? QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(info.unit)) : name;
}

RobotDetailsSample carried(const Robot &robot)
{
    RobotDetailsSample sample{};
    for (int i = 0; i < protocol::carriedCount; ++i)
        sample[size_t(i)] = float(robot.carried(protocol::Field(protocol::firstCarried + i)));
    return sample;
}

// A plot of carried values that follow one another in the record. Inside the plot each is
// named without the words all of them share.
struct Plot
{
    const char *title;
    protocol::Field first;
    int count;
    const char *sharedWords;
};

const Plot plotsShown[] = {{"Speed (units/s), turn (mrad/s)", protocol::Speed, 2, ""},
                           {"Battery (%)", protocol::Battery, 1, ""},
                           {"Walls", protocol::WallAhead, 4, "Wall "},
                           {"Light", protocol::Light0, 8, "Light "},
                           {"Flags", protocol::Bumped, 2, ""}};

const QColor seriesColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

// A number to one decimal where that reads well, and to four digits where it would not
// (a robot far off, say).
QString compact(double value, int decimals)
{
    return std::abs(value) < 1e6 ? QString::number(value, 'f', decimals)
                                 : QString::number(value, 'g', 4);
}

// The widest number a carried value can show: it is a 32-bit integer.
const QString widestCarried = QStringLiteral("-2147483648");

} // namespace

RobotDetails::RobotDetails(const Viewer *scene, const RobotSelection *selection, QWidget *parent)
    : QWidget(parent)
    , scene(scene)
    , selection(selection)
    , grid(new QGridLayout)
    , robotCell(new QWidget)
    , swatchLabel(new QLabel)
{
    // The swatch of the robot's colour stands beside its number, a line of text tall.
    const int lineHeight = fontMetrics().height();
    swatchLabel->setFixedSize(lineHeight * 3 / 2, lineHeight);
    auto *robotRow = new QHBoxLayout(robotCell);
    robotRow->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : {tr("Robot"), tr("Position"), tr("Heading"), tr("Last record")})
        addRow(name);
    Q_ASSERT(values.size() == fixedRowCount);
    robotRow->addWidget(values[RobotRow]);
    robotRow->addWidget(swatchLabel);
    robotRow->addStretch();
    for (int position = protocol::firstCarried; position < protocol::fieldCount; ++position)
        addRow(labelOf(protocol::Field(position)));
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(3);
    layout->addLayout(grid);
    for (const Plot &plot : plotsShown) {
        auto *sparkline = new Sparkline(tr(plot.title));
        sparklines << sparkline;
        // The plots share whatever height the values leave.
        layout->addWidget(sparkline, 1);
    }
    arrange(2);
    connect(&timer, &QTimer::timeout, this, &RobotDetails::refresh);
    connect(selection, &RobotSelection::selectionChanged, this, &RobotDetails::startOver);
    startOver();
}

void RobotDetails::addRow(const QString &name)
{
    // Plain text: selectable text is a text document, laid out anew on every change and
    // every paint, ten times a second.
    auto *value = new QLabel;
    if (values.size() < fixedRowCount) {
        // Position, heading and the like may grow past their column: they wrap between words.
        value->setWordWrap(true);
    } else {
        // As wide as the widest number, so that the panel does not jump as values change.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(widestCarried));
    }
    names << new QLabel(name);
    values << value;
}

int RobotDetails::widthFor(int columns) const
{
    int widestName = 0;
    for (const QLabel *name : names)
        widestName = qMax(widestName, name->sizeHint().width());
    int widestValue = robotCell->minimumSizeHint().width();
    for (const QLabel *value : values)
        widestValue = qMax(widestValue, value->minimumSizeHint().width());
    const int pair = widestName + grid->horizontalSpacing() + widestValue;
    const int pairs = columns * pair + (columns - 1) * grid->horizontalSpacing();
    const int plots = sparklines.first()->minimumSizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    return qMax(pairs, plots) + margins.left() + margins.right();
}

void RobotDetails::arrange(int columns)
{
    // Name and value pairs in `columns` columns: the record's own rows across first, then the
    // carried values in record order, down the first column first.
    if (columns == valueColumns)
        return;
    valueColumns = columns;
    while (grid->count() > 0)
        delete grid->takeAt(0);
    const auto place = [this](int pair, int row, int column) {
        grid->addWidget(names[pair], row, 2 * column);
        grid->addWidget(pair == RobotRow ? robotCell : values[pair], row, 2 * column + 1);
    };
    for (int pair = 0; pair < fixedRowCount; ++pair)
        place(pair, pair / columns, pair % columns);
    const int firstRow = (fixedRowCount + columns - 1) / columns;
    const int perColumn = (protocol::carriedCount + columns - 1) / columns;
    for (int i = 0; i < protocol::carriedCount; ++i)
        place(fixedRowCount + i, firstRow + i % perColumn, i / perColumn);
    for (int column = 0; column < 2 * 2; ++column)
        grid->setColumnStretch(column, column < 2 * columns ? column % 2 : 0);
}

void RobotDetails::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width() >= widthFor(2) ? 2 : 1);
}

QString RobotDetails::valueText(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i) {
        if (names[i]->text() == name)
            return values[i]->text();
    }
    return QString();
}

void RobotDetails::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    timer.start(refreshMs);
}

void RobotDetails::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden, it costs nothing.
    timer.stop();
}

void RobotDetails::startOver()
{
    history.clear();
    refresh();
}

void RobotDetails::refresh()
{
    const Robot *robot = selection->selectedRobot();
    if (!robot) {
        swatch = QColor();
        swatchLabel->setStyleSheet(QString());
        for (QLabel *value : qAsConst(values))
            value->setText(QStringLiteral("–"));
        values[RobotRow]->setText(tr("none selected"));
        updatePlots();
        return;
    }
    if (robot->color != swatch) {
        // Restyled only when the colour changes: a style sheet is not cheap to apply.
        swatch = robot->color;
        swatchLabel->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid palette(mid);").arg(swatch.name()));
    }
    showRecord(*robot);
    const RobotDetailsSample sample = carried(*robot);
    for (int i = 0; i < protocol::carriedCount; ++i)
        values[fixedRowCount + i]->setText(QString::number(double(sample[size_t(i)]), 'g', 10));
    if (kept)
        coverSpanTo(scene->nowMs(), robot->id);
    // Sampled live only: a moment of the past is what its records then said.
    if (scene->isLive() && scene->isShown(*robot))
        keepSample(sample);
    updatePlots();
}

void RobotDetails::keepSample(const Sample &sample)
{
    const qint64 now = scene->liveMs();
    if (history.empty())
        coveredFrom = now;
    history.push_back({now, sample});
    coveredTo = now;
    dropSamplesPastKeeping();
}

void RobotDetails::dropSamplesPastKeeping()
{
    if (history.empty())
        return;
    const qint64 oldestKept = history.back().ms - keptSeconds * 1000;
    if (history.front().ms >= oldestKept)
        return;
    while (history.front().ms < oldestKept)
        history.pop_front();
    coveredFrom = history.front().ms;
}

void RobotDetails::coverSpanTo(qint64 endMs, uint32_t number)
{
    const qint64 fromMs = endMs - qint64(historySamples - 1) * refreshMs;
    // Live, the samples taken at each refresh carry the span on (a robot not shown sends
    // nothing to sample); a gap (hidden, or back from the past) or a past moment played on is
    // read.
    const bool sampledOn = scene->isLive() && endMs - coveredTo <= 2 * refreshMs;
    const bool readOn = endMs > coveredTo && !sampledOn;
    const bool overlaps = !history.empty() && endMs >= coveredFrom && fromMs <= coveredTo;
    if (!overlaps || (readOn && kept->recordsWithin(coveredTo, endMs) > recordsReadPerRefresh)) {
        // Nothing of the span sampled, or too much to read at once: start again from the moment.
        readBack(number, fromMs, endMs);
        return;
    }
    if (fromMs < coveredFrom)
        readEarlier(number, fromMs);
    if (readOn)
        readLater(number, endMs);
    coveredTo = std::max(coveredTo, endMs);
    dropSamplesPastKeeping();
}

void RobotDetails::readBack(uint32_t number, qint64 fromMs, qint64 endMs)
{
    const qint64 readFrom = readableFrom(fromMs, endMs);
    const std::vector<Stamped> read = readKept(number, readFrom, endMs);
    history.assign(read.begin(), read.end());
    coveredFrom = readFrom;
    coveredTo = endMs;
}

void RobotDetails::readEarlier(uint32_t number, qint64 fromMs)
{
    const qint64 readFrom = readableFrom(fromMs, coveredFrom);
    const std::vector<Stamped> read = readKept(number, readFrom, coveredFrom);
    const qint64 firstSampled = history.front().ms;
    for (auto stamped = read.rbegin(); stamped != read.rend(); ++stamped) {
        if (stamped->ms < firstSampled)
            history.push_front(*stamped);
    }
    coveredFrom = readFrom;
}

void RobotDetails::readLater(uint32_t number, qint64 endMs)
{
    for (const Stamped &stamped : readKept(number, coveredTo, endMs)) {
        if (stamped.ms >= history.back().ms)
            history.push_back(stamped);
    }
}

qint64 RobotDetails::readableFrom(qint64 fromMs, qint64 toMs) const
{
    // A big swarm's half minute is millions of records: read back from `toMs` as far as a
    // refresh affords, the plot growing back over the next refreshes.
    const double records = kept->recordsWithin(fromMs, toMs);
    if (records <= recordsReadPerRefresh)
        return fromMs;
    const qint64 affordable = qint64(double(toMs - fromMs) * recordsReadPerRefresh / records);
    return toMs - std::max(affordable, qint64(refreshMs));
}

std::vector<RobotDetails::Stamped> RobotDetails::readKept(uint32_t number, qint64 fromMs,
                                                          qint64 toMs) const
{
    std::vector<Stamped> read;
    RecordValues values;
    kept->forEachRecordOf(number, fromMs, toMs, [&](const RecordHistory::Entry &entry) {
        parseRecordFields(entry.text, values);
        Sample sample{};
        for (int i = 0; i < protocol::carriedCount; ++i)
            sample[size_t(i)] = float(carriedValue(values, protocol::firstCarried + i));
        read.push_back({entry.ms, sample});
    });
    return read;
}

QVector<const RobotDetails::Sample *> RobotDetails::plotted() const
{
    // Each slot takes the last sample taken by its time; slots before the first sample stay
    // empty, so the plot starts late rather than stretched.
    QVector<const Sample *> chosen;
    const qint64 end = scene->nowMs();
    auto next = std::lower_bound(history.begin(), history.end(),
                                 end - qint64(historySamples - 1) * refreshMs,
                                 [](const Stamped &s, qint64 ms) { return s.ms < ms; });
    const Sample *last = next == history.begin() ? nullptr : &std::prev(next)->values;
    for (int k = historySamples - 1; k >= 0; --k) {
        const qint64 slotMs = end - qint64(k) * refreshMs;
        for (; next != history.end() && next->ms <= slotMs; ++next)
            last = &next->values;
        if (last)
            chosen << last;
    }
    return chosen;
}

void RobotDetails::showRecord(const Robot &robot)
{
    const bool shown = scene->isShown(robot);
    values[RobotRow]->setText(QString::number(robot.id) + (shown ? QString() : tr(" (not shown)")));
    values[PositionRow]->setText(
        QStringLiteral("%1, %2").arg(compact(robot.x, 1), compact(robot.y, 1)));
    const double degrees = double(robot.heading) * 180 / M_PI;
    values[HeadingRow]->setText(
        QStringLiteral("%1 rad · %2°").arg(compact(robot.heading, 2), compact(degrees, 0)));
    const double age = (scene->nowMs() - robot.lastUpdate.toMSecsSinceEpoch()) / 1000.0;
    values[AgeRow]->setText(robot.lastUpdate.isNull() ? tr("never")
                                                      : tr("%1 s").arg(compact(age, 1)));
}

void RobotDetails::updatePlots()
{
    const QVector<const Sample *> samples = plotted();
    for (int p = 0; p < sparklines.size(); ++p) {
        QVector<Sparkline::Series> series;
        for (int i = 0; i < plotsShown[p].count; ++i) {
            const auto field = protocol::Field(plotsShown[p].first + i);
            const size_t index = size_t(field - protocol::firstCarried);
            const QString name = tr(protocol::fields[field].name);
            Sparkline::Series s{name.mid(QString::fromUtf8(plotsShown[p].sharedWords).size()),
                                seriesColours[i],
                                {}};
            s.values.reserve(samples.size());
            for (const Sample *sample : samples)
                s.values << (*sample)[index];
            series << s;
        }
        sparklines[p]->setSeries(series, historySamples, historySeconds);
    }
}
