#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QStringList>
#include <QVector>
#include <QWidget>

// A small live plot of a few series over the last stretch of time, on one shared axis: inside
// it a legend of the series with their latest values, in their colours, and the axis's lowest
// and highest value; under it the time axis's ends.
class Sparkline : public QWidget
{
    Q_OBJECT

public:
    struct Series
    {
        QString name;
        QColor colour;
        QVector<float> values; // oldest first, one per sample
    };

    // Below this a plot says little; above the preferred height it still gains room.
    static constexpr int minimumHeight = 40;
    static constexpr int preferredHeight = 60;

    explicit Sparkline(const QString &title, QWidget *parent = nullptr);

    // Samples are `spanSamples` wide in all (`spanSeconds` long); fewer are drawn from the right.
    void setSeries(const QVector<Series> &series, int spanSamples, int spanSeconds);
    const QVector<Series> &series() const { return shown; }
    // The texts the last paint drew, in order: for checking what a person can read.
    const QStringList &paintedTexts() const { return painted; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The lowest and highest value of every series; equal when there is nothing to plot.
    void range(double &low, double &high) const;
    void plotLines(QPainter &painter, const QRect &area, double low, double high);
    int drawAxisNumbers(QPainter &painter, const QRect &frame, double low, double high);
    void drawLegend(QPainter &painter, const QRect &room);
    // Draws the text over a faint backing; returns its width.
    int drawLabel(QPainter &painter, const QPoint &topLeft, const QString &text,
                  const QColor &colour);
    // The text laid out once: the same few words and numbers come back refresh after refresh.
    const QStaticText &laidOut(const QString &text);

    QString title;
    QVector<Series> shown;
    QImage picture; // the plot's lines
    QStringList painted;
    QHash<QString, QStaticText> layouts;
    int span = 1;
    int seconds = 0;
};
