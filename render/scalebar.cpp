#include "render/scalebar.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>

#include <cmath>

namespace {

constexpr int margin = 10;

// The label's text and the bar's length in pixels; no text for nothing to show.
QString labelFor(const QRect &area, double pixelsPerUnit, int &pixels)
{
    const double length = ScaleBar::roundLength(area.width() / 5.0 / pixelsPerUnit);
    if (length <= 0)
        return QString();
    pixels = int(std::lround(length * pixelsPerUnit));
    return QCoreApplication::translate("ScaleBar", "%1 units")
        .arg(QLocale::c().toString(length, 'g', 12));
}

QPainterPath labelPath(const QPoint &start, const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    QPainterPath label;
    label.addText(QPointF(start.x(), start.y() - 6 - metrics.descent()), font, text);
    return label;
}

QPolygon barOf(const QPoint &start, int pixels)
{
    const QPoint end = start + QPoint(pixels, 0);
    return QPolygon({start + QPoint(0, -5), start, end, end + QPoint(0, -5)});
}

void drawLabelAndBar(QPainter &painter, const QPainterPath &label, const QPolygon &bar)
{
    painter.save();
    // Dark on a thin light halo, no plate: readable over robots and an empty background alike,
    // while hiding as little as can be of the robots in the corner.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(label, QPen(QColor(255, 255, 255, 220), 3));
    painter.fillPath(label, Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 4));
    painter.drawPolyline(bar);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawPolyline(bar);
    painter.restore();
}

} // namespace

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

bool ScaleBar::Look::operator==(const Look &other) const
{
    return text == other.text && pixels == other.pixels && start == other.start
           && font == other.font && ratio == other.ratio;
}

ScaleBar::Look ScaleBar::lookOf(const QPainter &painter, const QRect &area, double pixelsPerUnit)
{
    Look look;
    look.text = labelFor(area, pixelsPerUnit, look.pixels);
    look.start = QPoint(area.left() + margin, area.bottom() - margin);
    look.font = painter.font();
    look.ratio = painter.device()->devicePixelRatioF();
    return look;
}

void ScaleBar::draw(QPainter &painter, const QRect &area, double pixelsPerUnit)
{
    const Look look = lookOf(painter, area, pixelsPerUnit);
    if (!look.text.isEmpty())
        drawLabelAndBar(painter, labelPath(look.start, look.font, look.text),
                        barOf(look.start, look.pixels));
}

void ScaleBar::make(const Look &look, const QRect &area, double pixelsPerUnit)
{
    made = look;
    // Past the outlines by the halo's and the bar's pens, and a pixel of smoothing.
    const QRectF label = labelPath(look.start, look.font, look.text).boundingRect();
    const QRectF bar = barOf(look.start, look.pixels).boundingRect();
    const QRectF reach = label.adjusted(-3, -3, 3, 3).united(bar.adjusted(-4, -4, 4, 4));
    const QRect onDevice = QRectF(reach.topLeft() * look.ratio, reach.size() * look.ratio)
                               .toAlignedRect();
    topLeft = onDevice.topLeft();
    image = QImage(onDevice.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(look.ratio);
    image.fill(Qt::transparent);
    QPainter onImage(&image);
    onImage.setFont(look.font);
    // Whole device pixels from the device's origin, as the painter would have drawn them.
    onImage.translate(-QPointF(topLeft) / look.ratio);
    draw(onImage, area, pixelsPerUnit);
}

void ScaleBar::paint(QPainter &painter, const QRect &area, double pixelsPerUnit)
{
    const Look look = lookOf(painter, area, pixelsPerUnit);
    if (look.text.isEmpty())
        return;
    if (!(look == made))
        make(look, area, pixelsPerUnit);
    painter.drawImage(QPointF(topLeft) / look.ratio, image);
}
