#include "render/scalebar.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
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
    const QString label = QCoreApplication::translate("ScaleBar", "%1 units")
                              .arg(QLocale::c().toString(length, 'g', 12));
    const QFontMetrics metrics(painter.font());
    const int margin = 10;
    const QPoint start(area.left() + margin, area.bottom() - margin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Dark on a light halo: readable over robots and over an empty background alike.
    const QRect plate(start.x() - 4, start.y() - metrics.height() - 10,
                      std::max(pixels, metrics.horizontalAdvance(label)) + 8,
                      metrics.height() + 14);
    painter.fillRect(plate, QColor(255, 255, 255, 200));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(start, start + QPoint(pixels, 0));
    painter.drawLine(start + QPoint(0, -5), start + QPoint(0, 0));
    painter.drawLine(start + QPoint(pixels, -5), start + QPoint(pixels, 0));
    painter.drawText(QPoint(start.x(), start.y() - 6 - metrics.descent()), label);
    painter.restore();
}
