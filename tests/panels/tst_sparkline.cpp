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

QTEST_MAIN(TestSparkline)
#include "tst_sparkline.moc"
