#include "app/sparkline.h"

#include <QPainter>
#include <QPainterPath>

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
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // Names along the top, each in its series' colour.
    const int textHeight = fontMetrics().height();
    int x = 4;
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(x, textHeight - 2, title);
    x += fontMetrics().horizontalAdvance(title) + 8;
    for (const Series &s : qAsConst(shown)) {
        painter.setPen(s.colour);
        painter.drawText(x, textHeight - 2, s.name);
        x += fontMetrics().horizontalAdvance(s.name) + 6;
    }

    const QRectF plot = QRectF(rect()).adjusted(3, textHeight + 2, -3, -3);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Series &s : qAsConst(shown)) {
        if (s.values.size() < 2)
            continue;
        const auto [low, high] = std::minmax_element(s.values.cbegin(), s.values.cend());
        const double range = std::max(1e-6, double(*high - *low));
        const double step = plot.width() / (span - 1);
        const double first = plot.right() - step * (s.values.size() - 1);
        QPainterPath line;
        for (int i = 0; i < s.values.size(); ++i) {
            const QPointF at(first + i * step, plot.bottom() - (s.values[i] - *low) / range * plot.height());
            if (i == 0)
                line.moveTo(at);
            else
                line.lineTo(at);
        }
        painter.setPen(QPen(s.colour, 1.5));
        painter.drawPath(line);
    }
}
