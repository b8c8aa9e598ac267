#pragma once

#include <QColor>
#include <QImage>
#include <QStaticText>
#include <QVector>
#include <QWidget>

// A small live plot: a few series over the last stretch of time, each scaled to its own
// window's range, with their names along the top.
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

    explicit Sparkline(const QString &title, QWidget *parent = nullptr);

    // Samples are `spanSamples` wide in all; fewer are drawn from the right edge.
    void setSeries(const QVector<Series> &series, int spanSamples);
    const QVector<Series> &series() const { return shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title;
    QVector<Series> shown;
    QVector<QStaticText> legend;
    QImage picture; // the plot's lines
    int span = 1;
};
