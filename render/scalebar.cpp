#include "render/scalebar.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>

#include <cmath>

double ScaleBar::roundLength(double most)
{
    if (!(most > 0) || !std::isfinite(most))
        return 0;
    const double power = std::pow(10.0, std::floor(std::log10(most)));
    // log10 rounds: 1000 may come out as 999.99…, so the steps are compared with a little slack.
    for (const double step : {5.0, 2.0, 1.0})
        if (step * power <= most * (1 + 1e-12))
            return step * power;
    return power / 2;
}

void ScaleBar::paint(QPainter &painter, const QRect &area, double pixelsPerUnit)
{
    const double length = roundLength(area.width() / 5.0 / pixelsPerUnit);
    if (length <= 0)
        return;
    const int pixels = int(std::lround(length * pixelsPerUnit));
    const QString text = QCoreApplication::translate("ScaleBar", "%1 units")
                             .arg(QLocale::c().toString(length, 'g', 12));
    const QFontMetrics metrics(painter.font());
    const int margin = 10;
    const QPoint start(area.left() + margin, area.bottom() - margin);
    const QPoint end = start + QPoint(pixels, 0);
    painter.save();
    // Dark on a thin light halo, no plate: readable over robots and an empty background alike,
    // while hiding as little as can be of the robots in the corner.
    QPainterPath label;
    label.addText(QPointF(start.x(), start.y() - 6 - metrics.descent()), painter.font(), text);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(label, QPen(QColor(255, 255, 255, 220), 3));
    painter.fillPath(label, Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPolygon bar({start + QPoint(0, -5), start, end, end + QPoint(0, -5)});
    painter.setPen(QPen(QColor(255, 255, 255, 220), 4));
    painter.drawPolyline(bar);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawPolyline(bar);
    painter.restore();
}
