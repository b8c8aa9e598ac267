#pragma once

#include <QObject>
#include <QTimer>

class QGraphicsView;
class ReceiveDataFromServer;

// Pauses, steps, scrubs and plays the scene through the link's history: Space, Alt+Left and
// Alt+Right (Shift: ten times as far), End, '[' and ']'. Live records go on being kept while
// the past is shown; the moment played is worked out from the scene's clock, so that a slow
// frame never makes playback drift.
class HistoryPlayer : public QObject
{
    Q_OBJECT

public:
    static constexpr double slowest = 0.25;
    static constexpr double fastest = 8;
    // How often playing shows the next moment.
    static constexpr int frameMs = 40;
    // What the history's memory may be set to, in MiB.
    static constexpr int leastBudgetMiB = 64;
    static constexpr int mostBudgetMiB = 1 << 20;

    HistoryPlayer(QGraphicsView *view, ReceiveDataFromServer *link);

    bool hasHistory() const;
    bool isLive() const;
    bool isPlaying() const { return playing; }
    double speed() const { return playSpeed; }
    // The moment shown, live or past, and the moments that can be shown.
    qint64 shownMs() const;
    qint64 firstMs() const;
    qint64 liveMs() const;

    void togglePause();
    void step(qint64 ms);
    // Shows the moment (within those kept) and stays there.
    void seek(qint64 ms);
    void goLive();
    void setBudgetMiB(int mebibytes);
    void slower() { setSpeed(playSpeed / 2); }
    void faster() { setSpeed(playSpeed * 2); }

signals:
    void changed();

private:
    void addActions(QGraphicsView *view);
    void askBudget(QWidget *parent);
    void show(qint64 ms);
    void play();
    void advance();
    void setSpeed(double speed);
    qint64 playedMs() const;

    ReceiveDataFromServer *link;
    QTimer timer;
    bool playing = false;
    double playSpeed = 1;
    // Playing shows playFromMs plus the clock's time since playFromLiveMs, times the speed.
    qint64 playFromMs = 0;
    qint64 playFromLiveMs = 0;
};
