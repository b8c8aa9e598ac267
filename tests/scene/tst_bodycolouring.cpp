#include "scene/robot.h"
#include "scene/viewer.h"
#include "support/fromorigin.h"

#include <QGraphicsView>
#include <QtTest>

// Robots coloured by a carried value, and the legend that reads the colours.
class TestBodyColouring : public QObject
{
    Q_OBJECT

private slots:
    void legendStandsInTheViewsTopRightCorner();
};

void TestBodyColouring::legendStandsInTheViewsTopRightCorner()
{
    // Run once as it is and once on a screen scaled to 200 %, where a widget's pixels are not
    // the screen's: the legend must keep to the corner either way.
    static constexpr qint64 now = 1000000;
    Viewer scene;
    scene.setClock([] { return now; });
    const int batteries[] = {10, 50, 90};
    for (uint32_t n = 0; n < 3; ++n) {
        Robot *robot = scene.robotAt(n);
        robot->setColor(20, 40, 200);
        robot->setPos(60.0 + 40 * n, 240);
        robot->hasData = true;
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        robot->setCarried(protocol::Battery, batteries[n]);
    }
    QGraphicsView view(&scene);
    showFromOrigin(view, QSizeF(600, 300));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The robots stand in the bottom left; in the rest, only the legend changes the picture.
    const QRect rest(0, 0, 600, 180);
    scene.colouring.colourBy(protocol::Battery);
    const QImage legend = view.viewport()->grab().toImage();
    scene.colouring.colourBy(std::nullopt);
    const QImage plain = view.viewport()->grab().toImage();
    const double ratio = legend.devicePixelRatio();
    QCOMPARE(legend.size(), QSize(600, 300) * ratio);
    const QRect corner(400, 0, 200, 120);
    int inCorner = 0;
    for (int y = 0; y < int(rest.height() * ratio); ++y) {
        for (int x = 0; x < int(rest.width() * ratio); ++x) {
            if (legend.pixel(x, y) == plain.pixel(x, y))
                continue;
            const QPoint inView(int(x / ratio), int(y / ratio));
            QVERIFY2(corner.contains(inView),
                     qPrintable(QStringLiteral("%1, %2").arg(inView.x()).arg(inView.y())));
            ++inCorner;
        }
    }
    QVERIFY(inCorner > 1000 * ratio * ratio);
}

QTEST_MAIN(TestBodyColouring)
#include "tst_bodycolouring.moc"
