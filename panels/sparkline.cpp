#include "panels/sparkline.h"

#include "render/plotter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Short enough for a corner of a small plot, whole numbers as they are.
QString compact(double value)
{
    return QString::number(value, 'g', std::abs(value) < 1e5 ? 5 : 3);
}

} // namespace

Sparkline::Sparkline(const QString &title, QWidget *parent)
    : QWidget(parent)
    , title(title)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Smaller than the panel's text: a plot's words are its labels, not its content.
    QFont labels = font();
    labels.setPointSizeF(labels.pointSizeF() * 0.85);
    setFont(labels);
}

QSize Sparkline::minimumSizeHint() const
{
    // The legend wraps and the lines squeeze: a short word's width is enough.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("Battery 100  100")),
                 minimumHeight);
}

QSize Sparkline::sizeHint() const
{
    return QSize(minimumSizeHint().width(), preferredHeight);
}

void Sparkline::setSeries(const QVector<Series> &series, int spanSamples, int spanSeconds)
{
    shown = series;
    span = qMax(2, spanSamples);
    seconds = spanSeconds;
    update();
}

void Sparkline::range(double &low, double &high) const
{
    low = INFINITY;
    high = -INFINITY;
    for (const Series &s : shown) {
        for (float value : s.values) {
            low = std::min(low, double(value));
            high = std::max(high, double(value));
        }
    }
    if (low > high)
        low = high = 0;
}

void Sparkline::paintEvent(QPaintEvent *)
{
    painted.clear();
    QPainter painter(this);
    const int textHeight = fontMetrics().height();
    // The time axis's ends go under the plot's frame.
    const QRect frame(0, 0, width(), height() - textHeight);
    painter.fillRect(frame, palette().base());
    // The border as four filled strips: an outlined rectangle goes through the line stroker,
    // which costs more than the plot's lines.
    const QColor border = palette().color(QPalette::Mid);
    painter.fillRect(QRect(0, 0, frame.width(), 1), border);
    painter.fillRect(QRect(0, frame.height() - 1, frame.width(), 1), border);
    painter.fillRect(QRect(0, 0, 1, frame.height()), border);
    painter.fillRect(QRect(frame.width() - 1, 0, 1, frame.height()), border);

    double low, high;
    range(low, high);
    plotLines(painter, frame.adjusted(3, 3, -3, -3), low, high);
    const int axisWidth = drawAxisNumbers(painter, frame, low, high);
    drawLegend(painter, frame.adjusted(3, 2, -axisWidth - 8, -2));

    painter.setPen(palette().color(QPalette::Text));
    const QString start = QStringLiteral("−%1 s").arg(seconds);
    const QStaticText &now = laidOut(tr("now"));
    painter.drawStaticText(QPoint(0, frame.height()), laidOut(start));
    painter.drawStaticText(QPoint(width() - qRound(now.size().width()), frame.height()), now);
    painted << start << now.text();
}

void Sparkline::plotLines(QPainter &painter, const QRect &area, double low, double high)
{
    // Plain one-pixel lines, plotted by hand into a picture of the plot: a dock full of
    // painter-drawn polylines would cost more than the robots. The picture is at the device's
    // own pixels: on a scaled screen a line a logical pixel wide would climb in steps of them.
    if (area.isEmpty())
        return;
    const double ratio = painter.device()->devicePixelRatioF();
    const QSize size = (QSizeF(area.size()) * ratio).toSize();
    if (picture.size() != size)
        picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    Plotter plotter(picture);
    // As many of the device's pixels wide as a logical pixel holds, the copies inside.
    const int lineWidth = std::max(1, int(std::lround(ratio)));
    const int right = size.width() - lineWidth;
    const int bottom = size.height() - lineWidth;
    const double step = right / double(span - 1);
    const double extent = std::max(1e-6, high - low);
    // The last series on top: what is plotted first stays above.
    for (auto s = shown.crbegin(); s != shown.crend(); ++s) {
        if (s->values.size() < 2)
            continue;
        const double first = right - step * (s->values.size() - 1);
        const auto at = [&](int i) {
            const double share = (s->values[i] - low) / extent;
            return QPoint(qRound(first + i * step), qRound(bottom * (1 - share)));
        };
        const uint colour = s->colour.rgba();
        QPoint previous = at(0);
        for (int across = 0; across < lineWidth * lineWidth; ++across)
            plotter.plot(previous.x() + across % lineWidth, previous.y() + across / lineWidth,
                         colour);
        for (int i = 1; i < s->values.size(); ++i) {
            const QPoint next = at(i);
            plotter.wideLine(previous, next, colour, lineWidth);
            previous = next;
        }
    }
    painter.drawImage(area.topLeft(), picture);
}

int Sparkline::drawAxisNumbers(QPainter &painter, const QRect &frame, double low, double high)
{
    // The axis's highest value in the top right corner, its lowest in the bottom right.
    const QColor text = palette().color(QPalette::Text);
    const QString top = compact(high);
    const QString bottom = compact(low);
    const int topWidth = qRound(laidOut(top).size().width());
    const int bottomWidth = qRound(laidOut(bottom).size().width());
    drawLabel(painter, QPoint(frame.right() - 3 - topWidth, frame.top() + 2), top, text);
    drawLabel(painter,
              QPoint(frame.right() - 3 - bottomWidth, frame.bottom() - 2 - fontMetrics().height()),
              bottom, text);
    return qMax(topWidth, bottomWidth);
}

void Sparkline::drawLegend(QPainter &painter, const QRect &room)
{
    // The title, then each series' name and latest value in its colour, wrapped onto as many
    // lines as the room's width asks for.
    const int lineHeight = fontMetrics().height();
    const int gap = fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2;
    QPoint at = room.topLeft();
    const auto place = [&](const QString &text, const QColor &colour) {
        const int width = qRound(laidOut(text).size().width());
        if (at.x() > room.left() && at.x() + width > room.right()) {
            at.setX(room.left());
            at.ry() += lineHeight;
        }
        at.rx() += drawLabel(painter, at, text, colour) + gap;
    };
    place(title, palette().color(QPalette::Text));
    for (const Series &s : qAsConst(shown))
        place(s.values.isEmpty() ? s.name : s.name + QLatin1Char(' ') + compact(s.values.last()),
              s.colour);
}

int Sparkline::drawLabel(QPainter &painter, const QPoint &topLeft, const QString &text,
                         const QColor &colour)
{
    // Over a faint backing, so that lines running under it do not hide it.
    const QStaticText &laid = laidOut(text);
    const QRect box(topLeft, QSize(qRound(laid.size().width()), fontMetrics().height()));
    QColor backing = palette().color(QPalette::Base);
    backing.setAlpha(200);
    painter.fillRect(box, backing);
    painter.setPen(colour);
    painter.drawStaticText(topLeft, laid);
    painted << text;
    return box.width();
}

const QStaticText &Sparkline::laidOut(const QString &text)
{
    const auto found = layouts.constFind(text);
    if (found != layouts.constEnd())
        return *found;
    // Values wander; the texts kept stay few.
    if (layouts.size() >= 512)
        layouts.clear();
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font());
    return *layouts.insert(text, laid);
}
