/*
 * Moves the scene between the live present and the past kept in the link's history. Playing rests
 * on an anchor: a past moment and the live time at which playback left it. The timer calls
 * advance(), which works out the moment from the anchor and shows it, or goes live once it has
 * caught up. Steps and speed changes while playing move the anchor, whereas seek() and goLive()
 * stop the timer. Whatever alters the moment, the speed or the budget emits changed().
 */
#include "view/historyplayer.h"

#include "link/receivedatafromserver.h"
#include "view/viewaction.h"

#include <QAction>
#include <QGraphicsView>
#include <QInputDialog>

#include <algorithm>
#include <cmath>

HistoryPlayer::HistoryPlayer(QGraphicsView *view, ReceiveDataFromServer *link)
    : QObject(view)
    , link(link)
{
    addActions(view);
    connect(&timer, &QTimer::timeout, this, &HistoryPlayer::advance);
}

void HistoryPlayer::addActions(QGraphicsView *view)
{
    // The slot is auto because each lambda has its own type. With this as context, the connections
    // end with the player.
    const auto add = [this, view](const QString &text, const QKeySequence &key, auto slot) {
        connect(addViewAction(view, text, {key}), &QAction::triggered, this, slot);
    };
    add(tr("Pause or play"), QKeySequence(Qt::Key_Space), [this] { togglePause(); });
    add(tr("Back 1 s"), QKeySequence(Qt::ALT | Qt::Key_Left), [this] { step(-1000); });
    add(tr("Forward 1 s"), QKeySequence(Qt::ALT | Qt::Key_Right), [this] { step(1000); });
    add(tr("Back 10 s"), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Left),
        [this] { step(-10000); });
    add(tr("Forward 10 s"), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Right),
        [this] { step(10000); });
    add(tr("Back to live"), QKeySequence(Qt::Key_End), [this] { goLive(); });
    add(tr("Play slower"), QKeySequence(Qt::Key_BracketLeft), [this] { slower(); });
    add(tr("Play faster"), QKeySequence(Qt::Key_BracketRight), [this] { faster(); });
    connect(addViewAction(view, tr("History memory…"), {}), &QAction::triggered, this,
            [this, view] { askBudget(view); });
}

void HistoryPlayer::askBudget(QWidget *parent)
{
    bool accepted = false;
    const int mebibytes = QInputDialog::getInt(parent, tr("History memory"),
                                               tr("Memory for the stream's past, in MiB (the "
                                                  "oldest "
                                                  "records are dropped first):"),
                                               int(link->history.budget() >> 20), leastBudgetMiB,
                                               mostBudgetMiB, 64, &accepted);
    if (accepted)
        setBudgetMiB(mebibytes);
}

void HistoryPlayer::setBudgetMiB(int mebibytes)
{
    // Widened to 64 bits before the shift: the most allowed, 1048576 MiB, is 2 to the 40th bytes,
    // too many for an int.
    link->history.setBudget(qint64(std::clamp(mebibytes, leastBudgetMiB, mostBudgetMiB)) << 20);
    // The moment shown may have been dropped.
    if (!isLive() && hasHistory() && shownMs() < firstMs())
        seek(firstMs());
    emit changed();
}

bool HistoryPlayer::hasHistory() const
{
    return !link->history.isEmpty();
}

bool HistoryPlayer::isLive() const
{
    return link->scene.isLive();
}

qint64 HistoryPlayer::shownMs() const
{
    return link->scene.nowMs();
}

qint64 HistoryPlayer::firstMs() const
{
    return link->history.firstMs();
}

qint64 HistoryPlayer::liveMs() const
{
    return link->scene.liveMs();
}

void HistoryPlayer::togglePause()
{
    if (!hasHistory())
        return;
    // A live view is paused by seeking to the moment it already shows; only one stopped in the
    // past starts to play.
    if (playing || isLive())
        seek(shownMs());
    else
        play();
}

void HistoryPlayer::step(qint64 ms)
{
    if (!hasHistory())
        return;
    // Only the lower end is held here. Reaching the present is left to the branches below, which
    // go live instead of stopping there.
    const qint64 target = std::max(shownMs() + ms, firstMs());
    if (playing) {
        // Moves the anchor and shows the new moment at once; the timer runs on, so playing
        // continues from the target.
        playFromMs = target;
        playFromLiveMs = liveMs();
        advance();
    } else if (target >= liveMs()) {
        goLive();
    } else {
        seek(target);
    }
}

void HistoryPlayer::seek(qint64 ms)
{
    if (!hasHistory())
        return;
    playing = false;
    timer.stop();
    show(std::clamp(ms, firstMs(), liveMs()));
}

void HistoryPlayer::show(qint64 ms)
{
    link->showMoment(ms);
    emit changed();
}

void HistoryPlayer::goLive()
{
    playing = false;
    timer.stop();
    link->showLive();
    emit changed();
}

void HistoryPlayer::play()
{
    playing = true;
    playFromMs = shownMs();
    playFromLiveMs = liveMs();
    timer.start(frameMs);
    emit changed();
}

qint64 HistoryPlayer::playedMs() const
{
    // From an anchor at 10000, with 2000 ms of live time gone by at speed 0.5, this gives 11000.
    // Each result comes from the anchor and not from the one before, so rounding does not add up.
    return playFromMs + std::llround(double(liveMs() - playFromLiveMs) * playSpeed);
}

void HistoryPlayer::advance()
{
    // Played up to the present: live from here on.
    const qint64 ms = playedMs();
    if (ms >= liveMs())
        goLive();
    else
        show(ms);
}

void HistoryPlayer::setSpeed(double speed)
{
    if (playing) {
        // Anchored anew at the old speed before the new one is set; otherwise time already played
        // would be rescaled, and 4000 ms played at speed 1 would jump to 8000 at speed 2.
        playFromMs = playedMs();
        playFromLiveMs = liveMs();
    }
    // Doubling 8 stays at 8 and halving 0.25 stays at 0.25.
    playSpeed = std::clamp(speed, slowest, fastest);
    emit changed();
}
