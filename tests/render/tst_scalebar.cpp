/*
 * Checks the length a scale bar stands for, and that a bar painted through a ScaleBar object
 * matches one drawn directly. Each test slot runs once per row that its `_data` slot has added.
 * The picture test paints one object for an earlier view, then twice for the view under test, and
 * compares the last result with the static `ScaleBar::draw` on the same background. The two
 * pictures are compared channel by channel, so a failure reports how far apart they are.
 */
#include "render/scalebar.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// A picture of the view's size at a device pixel ratio, over robots and empty floor alike:
// light on the left, dark stripes on the right.
QImage canvas(QSize size, double ratio)
{
    // QSize times a double rounds each side to a whole pixel: 641 x 397 at 1.25 is 801.25 x
    // 496.25, giving an image of 801 x 496.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the stripes below are placed in view units and
    // reach the right edge at any ratio.
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(235, 240, 245));
    QPainter painter(&image);
    // For a view 640 wide the first stripe starts at 80, leaving the left eighth plain.
    for (int x = size.width() / 8; x < size.width(); x += 7)
        painter.fillRect(QRectF(x, 0, 3.5, size.height()), QColor(40, 90, 160));
    return image;
}

// The largest difference of a channel between two pictures of one size.
int largestDifference(const QImage &one, const QImage &other)
{
    // The bounds come from the first picture alone, so the second must be at least as large.
    // Channels are compared as stored, that is, premultiplied.
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(one.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = 0; x < one.width(); ++x)
            largest = std::max(
                {largest, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                 std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
    }
    return largest;
}

} // namespace

class TestScaleBar : public QObject
{
    Q_OBJECT

private slots:
    void roundLengthIsOneTwoOrFiveTimesAPowerOfTen_data();
    void roundLengthIsOneTwoOrFiveTimesAPowerOfTen();
    void keptPictureIsTheBarDrawnStraight_data();
    void keptPictureIsTheBarDrawnStraight();
};

void TestScaleBar::roundLengthIsOneTwoOrFiveTimesAPowerOfTen_data()
{
    QTest::addColumn<double>("most");
    QTest::addColumn<double>("length");

    // The length is the largest 1, 2 or 5 times a power of ten that does not exceed `most`: 250
    // gives 200, since 500 would be too long. Input that is zero, negative or not finite gives 0.
    static const struct
    {
        const char *name;
        double most;
        double length;
    } rows[] = {
        {"exactly one", 1, 1},
        {"just under two", 1.999, 1},
        {"exactly a thousand", 1000, 1000},
        {"two hundred and fifty", 250, 200},
        {"seven hundred", 700, 500},
        {"tiny", 0.0034, 0.002},
        {"far out", 7.3e12, 5e12},
        {"nothing", 0, 0},
        {"negative", -5, 0},
        {"not a number", std::nan(""), 0},
        {"infinite", INFINITY, 0},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.most << row.length;
}

void TestScaleBar::roundLengthIsOneTwoOrFiveTimesAPowerOfTen()
{
    QFETCH(double, most);
    QFETCH(double, length);
    // QCOMPARE allows doubles a tiny relative error, so a power of ten that is rounded in the last
    // digits still passes; an expected 0 must be met exactly.
    QCOMPARE(ScaleBar::roundLength(most), length);
}

// The first four rows repeat the earlier view unchanged; each of the last four changes just one of
// zoom, ratio and size.
void TestScaleBar::keptPictureIsTheBarDrawnStraight_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("pixelsPerUnit");
    QTest::addColumn<double>("ratioBefore");
    QTest::addColumn<QSize>("sizeBefore");
    QTest::addColumn<double>("pixelsPerUnitBefore");

    // Each painted once before with what the "before" columns say: a picture kept from then
    // must not show.
    static const struct
    {
        const char *name;
        double ratio;
        QSize size;
        double pixelsPerUnit;
        double ratioBefore;
        QSize sizeBefore;
        double pixelsPerUnitBefore;
    } rows[] = {
        {"1:1", 1, {640, 400}, 1, 1, {640, 400}, 1},
        {"ratio 2", 2, {640, 400}, 1, 2, {640, 400}, 1},
        {"ratio 1.5", 1.5, {640, 400}, 0.32, 1.5, {640, 400}, 0.32},
        {"ratio 1.25, odd size", 1.25, {641, 397}, 0.25, 1.25, {641, 397}, 0.25},
        {"zoomed since", 1, {640, 400}, 0.5, 1, {640, 400}, 1},
        {"zoomed a little since", 1.5, {640, 400}, 1.3, 1.5, {640, 400}, 1.2},
        {"moved to another screen", 2, {640, 400}, 1, 1, {640, 400}, 1},
        {"window resized", 1, {800, 300}, 1, 1, {640, 400}, 1},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.ratio << row.size << row.pixelsPerUnit << row.ratioBefore
                                << row.sizeBefore << row.pixelsPerUnitBefore;
}

void TestScaleBar::keptPictureIsTheBarDrawnStraight()
{
    QFETCH(double, ratio);
    QFETCH(QSize, size);
    QFETCH(double, pixelsPerUnit);
    QFETCH(double, ratioBefore);
    QFETCH(QSize, sizeBefore);
    QFETCH(double, pixelsPerUnitBefore);

    // The same object serves both views, so whatever it keeps from the first is there to go wrong
    // in the second.
    ScaleBar bar;
    QImage before = canvas(sizeBefore, ratioBefore);
    {
        QPainter painter(&before);
        bar.paint(painter, QRect(QPoint(), sizeBefore), pixelsPerUnitBefore);
    }
    const QImage floor = canvas(size, ratio);
    QImage kept;
    // The first pass follows the earlier view, the second an identical paint; only the second's
    // picture is compared.
    for (int twice = 0; twice < 2; ++twice) {
        // Starts again from the bare background, as a bar laid over the last pass's would darken
        // its half-transparent pixels.
        kept = floor;
        QPainter painter(&kept);
        bar.paint(painter, QRect(QPoint(), size), pixelsPerUnit);
    }
    QImage straight = floor;
    {
        QPainter painter(&straight);
        ScaleBar::draw(painter, QRect(QPoint(), size), pixelsPerUnit);
    }
    // Without this, two pictures with no bar at all would agree and pass.
    QVERIFY(straight != floor);
    // Halo and text are made together first, then laid over: rounding may differ by a step.
    QVERIFY2(largestDifference(kept, straight) <= 1,
             qPrintable(QString::number(largestDifference(kept, straight))));
}

// Drawing text needs Qt's fonts, and so a GUI application object, which this macro creates.
QTEST_MAIN(TestScaleBar)
#include "tst_scalebar.moc"
