#pragma once

#include "scene/swarmsummary.h"

#include <QColor>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

// Bars of how many robots fall in each bin of a value, the least and greatest value under
// them, and the fullest bar's count above.
class HistogramChart : public QWidget
{
    Q_OBJECT

public:
    // The colour of the bar whose bin is centred on a value.
    using Colouring = std::function<QColor(double value)>;

    explicit HistogramChart(QWidget *parent = nullptr);

    void setSummary(const SwarmSummary &summary, Colouring colouring);
    // The texts the last paint drew: for checking what a person can read.
    const QStringList &paintedTexts() const { return painted; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawText(QPainter &painter, const QRect &area, int flags, const QString &text);

    SwarmSummary shown;
    Colouring colouring;
    QStringList painted;
};
