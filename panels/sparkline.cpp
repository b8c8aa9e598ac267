#include "panels/sparkline.h"

#include "render/plotter.h"

#include <QPainter>
#include <QStaticText>

#include <algorithm>

Sparkline::Sparkline(const QString &title, QWidget *parent)
    : QWidget(parent)
    , title(title)
{
    setMinimumSize(220, 56);
}

void Sparkline::setSeries(const QVector<Series> &series, int spanSamples)
{
    shown = series;
    span = qMax(2, spanSamples);
    update();
}

void Sparkline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // The border as four filled strips: an outlined rectangle goes through the line stroker,
    // which costs more than the plot's lines.
    const QColor border = palette().color(QPalette::Mid);
    painter.fillRect(QRect(0, 0, width(), 1), border);
    painter.fillRect(QRect(0, height() - 1, width(), 1), border);
    painter.fillRect(QRect(0, 0, 1, height()), border);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), border);

    // Names along the top, each in its series' colour, laid out once.
    const int textHeight = fontMetrics().height();
    if (legend.size() != shown.size() + 1) {
        legend = {QStaticText(title)};
        for (const Series &s : qAsConst(shown))
            legend << QStaticText(s.name);
    }
    qreal x = 4;
    for (int i = 0; i < legend.size(); ++i) {
        painter.setPen(i == 0 ? palette().color(QPalette::Text) : shown[i - 1].colour);
        painter.drawStaticText(QPointF(x, 1), legend[i]);
        x += legend[i].size().width() + (i == 0 ? 8 : 6);
    }

    // Plain one-pixel lines, plotted by hand into a picture of the plot: a dock full of
    // painter-drawn polylines would cost more than the robots.
    const QRect plot = rect().adjusted(3, textHeight + 2, -3, -3);
    if (plot.isEmpty())
        return;
    if (picture.size() != plot.size())
        picture = QImage(plot.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    Plotter plotter(picture);
    const double step = (plot.width() - 1) / double(span - 1);
    // The last series on top: what is plotted first stays above.
    for (auto s = shown.crbegin(); s != shown.crend(); ++s) {
        if (s->values.size() < 2)
            continue;
        const auto extremes = std::minmax_element(s->values.cbegin(), s->values.cend());
        const double low = *extremes.first;
        const double range = std::max(1e-6, *extremes.second - low);
        const double first = (plot.width() - 1) - step * (s->values.size() - 1);
        const auto at = [&](int i) {
            return QPoint(qRound(first + i * step),
                          qRound((plot.height() - 1) * (1 - (s->values[i] - low) / range)));
        };
        const uint colour = s->colour.rgba();
        QPoint previous = at(0);
        plotter.plot(previous.x(), previous.y(), colour);
        for (int i = 1; i < s->values.size(); ++i) {
            const QPoint next = at(i);
            plotter.line(previous, next, colour);
            previous = next;
        }
    }
    painter.drawImage(plot.topLeft(), picture);
}
