#include "support/robotarena.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

// The view as the main window sets it up paints its viewport without erasing it first: each
// frame must then cover every pixel itself, whatever the background, or the one before would
// show through.
class TestRobotView : public QObject
{
    Q_OBJECT

private slots:
    void aFrameCoversEveryPixel_data();
    void aFrameCoversEveryPixel();
};

namespace {

enum class Background { None, TiledImage, DarkPalette };

struct Case
{
    const char *name;
    Background background;
    QPointF centre;
    double scale;
};

const Case cases[] = {
    {"no image, the robots in view", Background::None, {300, 250}, 1},
    {"no image, far from any robot", Background::None, {-5000, -5000}, 1},
    {"a tiled image, zoomed out", Background::TiledImage, {300, 250}, 0.25},
    {"a tiled image, zoomed in", Background::TiledImage, {100, 100}, 3},
    {"a dark palette", Background::DarkPalette, {300, 250}, 1},
};

QPixmap tile()
{
    QPixmap image(16, 16);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, 8, 8, Qt::yellow);
    return image;
}

} // namespace

void TestRobotView::aFrameCoversEveryPixel_data()
{
    QTest::addColumn<int>("background");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("scale");
    for (const Case &row : cases)
        QTest::newRow(row.name) << int(row.background) << row.centre << row.scale;
}

void TestRobotView::aFrameCoversEveryPixel()
{
    QFETCH(int, background);
    QFETCH(QPointF, centre);
    QFETCH(double, scale);
    robotarena::Arena arena;
    if (Background(background) == Background::TiledImage)
        arena.view.setBackgroundBrush(QBrush(tile()));
    if (Background(background) == Background::DarkPalette) {
        QPalette dark = arena.view.viewport()->palette();
        dark.setColor(arena.view.viewport()->backgroundRole(), QColor(20, 24, 28));
        arena.view.viewport()->setPalette(dark);
    }
    arena.view.setTransform(QTransform::fromScale(scale, scale));
    arena.view.centerOn(centre);

    // A colour no background or robot here has: whatever keeps it was never painted.
    const QColor unpainted(255, 0, 255);
    QImage frame(arena.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(unpainted);
    arena.view.viewport()->render(&frame);
    int left = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            left += frame.pixelColor(x, y) == unpainted;
    }
    QCOMPARE(left, 0);
}

QTEST_MAIN(TestRobotView)
#include "tst_robotview.moc"
