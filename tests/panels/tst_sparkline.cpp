#include "panels/sparkline.h"

#include <QtTest>

namespace {

bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) + qAbs(qGreen(pixel) - colour.green())
               + qAbs(qBlue(pixel) - colour.blue())
           <= 60;
}

// Pixels close to the colour in the part of the picture.
int pixelsNear(const QImage &image, const QRect &part, const QColor &colour)
{
    int count = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x)
            count += near(image.pixel(x, y), colour);
    }
    return count;
}

} // namespace

// A small plot that can be read at a glance: legend, axis numbers and time axis drawn.
class TestSparkline : public QObject
{
    Q_OBJECT

private slots:
    void rampShowsItsEndsOnTheAxis();
    void legendInTheSeriesColours();
    void plottedAtTheScreensPixels();
};

void TestSparkline::rampShowsItsEndsOnTheAxis()
{
    Sparkline plot(QStringLiteral("Battery"));
    plot.resize(260, 80);
    Sparkline::Series ramp{QStringLiteral("level"), Qt::blue, {}};
    for (int i = 0; i <= 100; ++i)
        ramp.values << float(i * 0.5 - 10);
    plot.setSeries({ramp}, 300, 30);
    plot.grab();
    const QStringList texts = plot.paintedTexts();
    QVERIFY2(texts.contains(QStringLiteral("40")) && texts.contains(QStringLiteral("-10")),
             qPrintable(texts.join(QStringLiteral(" | "))));
    QVERIFY(texts.contains(QStringLiteral("level 40")));
    QVERIFY(texts.contains(QStringLiteral("−30 s")) && texts.contains(QStringLiteral("now")));
}

void TestSparkline::legendInTheSeriesColours()
{
    // Two flat series low in the plot: the legend's words at the top are the only pixels of
    // their colours there.
    Sparkline plot(QStringLiteral("Walls"));
    plot.resize(300, 80);
    const QColor first(0xd6, 0x27, 0x28);
    const QColor second(0x2c, 0xa0, 0x2c);
    const QVector<float> low(50, 0.0f);
    QVector<float> high = low;
    high.last() = 1;
    plot.setSeries({{QStringLiteral("ahead"), first, low}, {QStringLiteral("left"), second, high}},
                   300, 30);
    const QImage shot = plot.grab().toImage();
    const QRect legendLine(0, 0, shot.width() / 2, plot.fontMetrics().height());
    QVERIFY2(pixelsNear(shot, legendLine, first) > 10, "no legend in the first series' colour");
    QVERIFY2(pixelsNear(shot, legendLine, second) > 10, "no legend in the second series' colour");
}

void TestSparkline::plottedAtTheScreensPixels()
{
    // A line is a pixel of the widget wide, plotted at the screen's own pixels: run again on a
    // screen scaled to 200 %, where it is two of the screen's rows that climb a row at a time,
    // not the widget's pixels made twice as large.
    Sparkline plot(QStringLiteral("Speed"));
    plot.resize(260, 80);
    const QColor rising(0, 0, 255);
    Sparkline::Series ramp{QStringLiteral("rising"), rising, {}};
    for (int i = 0; i <= 100; ++i)
        ramp.values << float(i) / 2;
    // A flat line at twice the ramp's end keeps the ramp in the lower half, clear of the legend.
    const Sparkline::Series ceiling{QStringLiteral("ceiling"), QColor(0, 160, 0),
                                    QVector<float>(101, 100.0f)};
    plot.setSeries({ramp, ceiling}, 101, 30);
    const QImage shot = plot.grab().toImage();
    const double ratio = shot.devicePixelRatio();
    QCOMPARE(shot.size(), QSize(260, 80) * ratio);
    const int frameHeight = plot.height() - plot.fontMetrics().height();
    bool climbsByOneRow = false;
    for (int x = int(20 * ratio); x < int(220 * ratio); ++x) {
        int rows = 0;
        int top = -1;
        for (int y = int(frameHeight * 0.4 * ratio); y < int(frameHeight * ratio); ++y) {
            if (shot.pixelColor(x, y) != rising)
                continue;
            ++rows;
            top = top < 0 ? y : top;
        }
        QCOMPARE(rows, int(ratio));
        climbsByOneRow = climbsByOneRow || top % 2 == 1;
    }
    QVERIFY(climbsByOneRow);
}

QTEST_MAIN(TestSparkline)
#include "tst_sparkline.moc"
