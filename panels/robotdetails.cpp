#include "panels/robotdetails.h"

#include "panels/sparkline.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/robotselection.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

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

struct Plot
{
    const char *title;
    protocol::Field first;
    int count;
};

const Plot plotsShown[] = {{"Speed, turn", protocol::Speed, 2},
                           {"Battery", protocol::Battery, 1},
                           {"Walls", protocol::WallAhead, 4},
                           {"Light", protocol::Light0, 8},
                           {"Flags", protocol::Bumped, 2}};

const QColor seriesColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

} // namespace

RobotDetails::RobotDetails(const Viewer *scene, const RobotSelection *selection, QWidget *parent)
    : QWidget(parent)
    , scene(scene)
    , selection(selection)
    , swatchLabel(new QLabel)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    swatchLabel->setFixedSize(28, 28);
    form->addRow(tr("Colour"), swatchLabel);
    QStringList all{tr("Robot"), tr("Position"), tr("Heading"), tr("Last record")};
    Q_ASSERT(all.size() == fixedRowCount);
    for (int position = protocol::firstCarried; position < protocol::fieldCount; ++position)
        all << labelOf(protocol::Field(position));
    for (const QString &name : qAsConst(all)) {
        // Plain text: selectable text is a text document, laid out anew on every change and
        // every paint, ten times a second.
        auto *value = new QLabel;
        form->addRow(name, value);
        names << qobject_cast<QLabel *>(form->labelForField(value));
        values << value;
    }
    layout->addLayout(form);
    for (const Plot &plot : plotsShown) {
        auto *sparkline = new Sparkline(tr(plot.title));
        sparklines << sparkline;
        layout->addWidget(sparkline);
    }
    layout->addStretch();
    connect(&timer, &QTimer::timeout, this, &RobotDetails::refresh);
    connect(selection, &RobotSelection::selectionChanged, this, &RobotDetails::startOver);
    startOver();
}

QString RobotDetails::valueText(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] && names[i]->text() == name)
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
    const double age = (scene->nowMs() - robot->lastUpdate.toMSecsSinceEpoch()) / 1000.0;
    values[RobotRow]->setText(QString::number(robot->id)
                              + (scene->isShown(*robot) ? QString() : tr(" (not shown)")));
    values[PositionRow]->setText(
        QStringLiteral("%1, %2").arg(double(robot->x), 0, 'f', 2).arg(double(robot->y), 0, 'f', 2));
    values[HeadingRow]->setText(QStringLiteral("%1 rad (%2°)")
                                    .arg(double(robot->heading), 0, 'f', 3)
                                    .arg(double(robot->heading) * 180 / M_PI, 0, 'f', 1));
    values[AgeRow]->setText(robot->lastUpdate.isNull() ? tr("never")
                                                       : tr("%1 s ago").arg(age, 0, 'f', 1));
    const RobotDetailsSample sample = carried(*robot);
    for (int i = 0; i < protocol::carriedCount; ++i)
        values[fixedRowCount + i]->setText(QString::number(double(sample[size_t(i)]), 'g', 10));
    if (scene->isShown(*robot)) {
        history.append(sample);
        if (history.size() > historySamples)
            history.remove(0, history.size() - historySamples);
    }
    updatePlots();
}

void RobotDetails::updatePlots()
{
    for (int p = 0; p < sparklines.size(); ++p) {
        QVector<Sparkline::Series> series;
        for (int i = 0; i < plotsShown[p].count; ++i) {
            const auto field = protocol::Field(plotsShown[p].first + i);
            const size_t index = size_t(field - protocol::firstCarried);
            Sparkline::Series s{labelOf(field), seriesColours[i], {}};
            s.values.reserve(history.size());
            for (const Sample &sample : qAsConst(history))
                s.values << sample[index];
            series << s;
        }
        sparklines[p]->setSeries(series, historySamples);
    }
}
