#pragma once

#include <QTimer>
#include <QWidget>

class HistoryPlayer;

// A bar under the view: the span of history kept, the moment shown in it, and "live" or how
// far behind live that moment is. Pressing or dragging on it shows the moment under the mouse.
// Hidden until there is history.
class TimelineBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 200;

    explicit TimelineBar(HistoryPlayer *player, QWidget *parent = nullptr);

    // "live", or the time behind live with a minus sign ("−12.4 s"), and the speed unless 1×.
    QString label() const;
    // The moment at a horizontal position in the bar, and back.
    qint64 momentAt(int x) const;
    int xOf(qint64 ms) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void refresh();
    QRect track() const;

    HistoryPlayer *player;
    QTimer timer;
};
