/*
 * Paints a summary's bins as bars scaled to the fullest one, with a caption line above and the
 * value range below. setSummary stores what to show and schedules a repaint; paintEvent works out
 * the whole layout from the current size, and drawText records each text as it draws it.
 */
#include "panels/histogramchart.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

HistogramChart::HistogramChart(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HistogramChart::setSummary(const SwarmSummary &summary, Colouring newColouring)
{
    shown = summary;
    // Must hold a function whenever there are bins, as calling an empty one throws.
    colouring = std::move(newColouring);
    update();
}

QSize HistogramChart::minimumSizeHint() const
{
    return QSize(120, 3 * fontMetrics().height() + 20);
}

QSize HistogramChart::sizeHint() const
{
    return QSize(240, 140);
}

void HistogramChart::paintEvent(QPaintEvent *)
{
    painted.clear();
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const int line = fontMetrics().height();
    const QRect plot = rect().adjusted(4, line + 4, -4, -line - 4);
    painter.setPen(palette().mid().color());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    const QVector<int> &counts = shown.bins;
    if (counts.isEmpty() || plot.width() <= 0 || plot.height() <= 0) {
        drawText(painter, rect(), Qt::AlignCenter, tr("No robot shown"));
        return;
    }
    // At least 1, so that bins that are all zero do not divide by zero below.
    const int tallest = std::max(1, *std::max_element(counts.begin(), counts.end()));
    const int bars = int(counts.size());
    for (int k = 0; k < bars; ++k) {
        // A bar's right edge is computed as the next bar's left edge, so rounding never adds up: 3
        // bars over 100 pixels have their edges at 0, 33, 66 and 100.
        const int left = plot.left() + k * plot.width() / bars;
        const int right = plot.left() + (k + 1) * plot.width() / bars;
        // Multiplied in 64 bits, as a large count times the height could overflow an int.
        const int height = int(qint64(counts[k]) * plot.height() / tallest);
        const QRect bar(left, plot.bottom() - height + 1, std::max(1, right - left - 1), height);
        painter.fillRect(bar, colouring(shown.binLow + (k + 0.5) * shown.binWidth));
    }
    const QLocale locale;
    const QRect ends(plot.left(), plot.bottom() + 2, plot.width(), line);
    drawText(painter, ends, Qt::AlignLeft, locale.toString(shown.minimum, 'g', 6));
    // When all values are equal, a second label would only repeat the first.
    if (shown.maximum != shown.minimum)
        drawText(painter, ends, Qt::AlignRight, locale.toString(shown.maximum, 'g', 6));
    drawText(painter, rect().adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop,
             tr("%1 in the fullest bar").arg(locale.toString(tallest)));
}

void HistogramChart::drawText(QPainter &painter, const QRect &area, int flags, const QString &text)
{
    painter.setPen(palette().text().color());
    painter.drawText(area, flags, text);
    painted << text;
}
