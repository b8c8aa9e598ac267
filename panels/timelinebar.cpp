/*
 * Draws the kept span of a history as a bar with a marker at the moment shown, and turns presses
 * and drags on it into seeks. The player holds all the state: positions and label are worked out
 * from it anew at each paint or mouse event. momentAt() and xOf() are inverse mappings over the
 * same track, apart from rounding, so the marker lands where the mouse points.
 */
#include "panels/timelinebar.h"

#include "view/historyplayer.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int labelWidth = 110;

} // namespace

TimelineBar::TimelineBar(HistoryPlayer *player, QWidget *parent)
    : QWidget(parent)
    , player(player)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tr("Drag to show a moment; End returns to live"));
    hide();
    connect(player, &HistoryPlayer::changed, this, &TimelineBar::refresh);
    // The span kept grows with time, also while nothing else changes.
    connect(&timer, &QTimer::timeout, this, &TimelineBar::refresh);
    // Runs while the bar is hidden too, so that refresh() can show it once there is history.
    timer.start(refreshMs);
}

QSize TimelineBar::sizeHint() const
{
    return {400, fontMetrics().height() + 8};
}

void TimelineBar::refresh()
{
    setVisible(player->hasHistory());
    if (isVisible())
        update();
}

QString TimelineBar::label() const
{
    // Live at 12 500 ms and shown at 10 000 ms gives "−2.5 s".
    QString text = player->isLive()
                       ? tr("live")
                       : QStringLiteral("\u2212%1 s")
                             .arg(double(player->liveMs() - player->shownMs()) / 1000.0, 0, 'f', 1);
    if (!player->isLive() && !player->isPlaying())
        text += tr(", paused");
    if (player->speed() != 1)
        text += QStringLiteral(" · %1×").arg(player->speed());
    return text;
}

QRect TimelineBar::track() const
{
    return rect().adjusted(4, 4, -labelWidth, -4);
}

qint64 TimelineBar::momentAt(int x) const
{
    const QRect bar = track();
    // A drag may leave the track; clamping holds it to the first or the live moment. With the
    // track starting at 4 and 400 wide, x = 104 is a share of 0.25: between 1000 and 9000 ms that
    // is 3000 ms.
    const double share = std::clamp(double(x - bar.left()) / std::max(1, bar.width()), 0.0, 1.0);
    return player->firstMs() + std::llround(share * double(player->liveMs() - player->firstMs()));
}

int TimelineBar::xOf(qint64 ms) const
{
    const QRect bar = track();
    // At least 1 ms, so that a history of a single moment does not divide by zero.
    const double span = std::max<double>(1, double(player->liveMs() - player->firstMs()));
    return bar.left() + int(std::lround(double(ms - player->firstMs()) / span * bar.width()));
}

void TimelineBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect bar = track();
    painter.fillRect(bar, palette().color(QPalette::Mid));
    const int at = xOf(player->shownMs());
    painter.fillRect(QRect(bar.topLeft(), QPoint(at, bar.bottom())),
                     palette().color(QPalette::Highlight));
    painter.fillRect(QRect(at - 1, rect().top(), 3, rect().height()),
                     palette().color(QPalette::Text));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(bar.right() + 8, 0, labelWidth - 8, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label());
}

void TimelineBar::mousePressEvent(QMouseEvent *event)
{
    player->seek(momentAt(event->pos().x()));
}

void TimelineBar::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no button of its own, so the held ones are asked.
    if (event->buttons() & Qt::LeftButton)
        player->seek(momentAt(event->pos().x()));
}
