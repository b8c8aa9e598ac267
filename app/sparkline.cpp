/*
 * Draws several series as small lines in one plot, each scaled to its own lowest and highest
 * value, below a row with the title and the names. setSeries only stores the data and asks for a
 * repaint; paintEvent works everything else out from what was stored. The newest sample sits at
 * the right edge.
 */
#include "app/sparkline.h"

#include <QPainter>
#include <QPolygonF>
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
    // At least 2, because paintEvent divides the plot's width by span - 1.
    span = qMax(2, spanSamples);
    update();
}

void Sparkline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // Names along the top, each in its series' colour, laid out once.
    const int textHeight = fontMetrics().height();
    if (legend.size() != shown.size() + 1) {
        legend = {QStaticText(title)};
        for (const Series &s : qAsConst(shown))
            legend << QStaticText(s.name);
    }
    qreal x = 4;
    for (int i = 0; i < legend.size(); ++i) {
        // Entry 0 is the title, so entry i belongs to series i - 1.
        painter.setPen(i == 0 ? palette().color(QPalette::Text) : shown[i - 1].colour);
        painter.drawStaticText(QPointF(x, 1), legend[i]);
        x += legend[i].size().width() + (i == 0 ? 8 : 6);
    }

    // Plain one-pixel lines: a dock full of smoothed curves would cost more than the robots.
    const QRectF plot = QRectF(rect()).adjusted(3, textHeight + 2, -3, -3);
    QPolygonF line;
    for (const Series &s : qAsConst(shown)) {
        if (s.values.size() < 2)
            continue;
        const auto [low, high] = std::minmax_element(s.values.cbegin(), s.values.cend());
        // The lower limit keeps a flat series from dividing by zero; its line runs along the
        // bottom.
        const double range = std::max(1e-6, double(*high - *low));
        const double step = plot.width() / (span - 1);
        // A plot 200 wide with a span of 101 has a step of 2, so 51 values start 100 left of the
        // right edge.
        const double first = plot.right() - step * (s.values.size() - 1);
        line.resize(s.values.size());
        for (int i = 0; i < s.values.size(); ++i)
            line[i] = QPointF(first + i * step, plot.bottom() - (s.values[i] - *low) / range * plot.height());
        painter.setPen(QPen(s.colour, 0));
        painter.drawPolyline(line);
    }
}
