#include "support/records.h"
#include "xsession.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

struct Figure
{
    const char *name;
    int number;
    QColor color;
    QPointF scenePos;
};

// Distinct body colours that nothing else on screen uses.
const Figure figures[] = {
    {"red robot", 0, QColor(220, 30, 40), {100, 100}},
    {"green robot", 1, QColor(30, 190, 60), {320, 100}},
    {"blue robot", 2, QColor(40, 50, 230), {210, 260}},
};

// Centre of all pixels of exactly this colour, and how many there are.
QPointF centreOf(const QImage &image, const QColor &color, int &count)
{
    QPointF sum;
    count = 0;
    const QRgb wanted = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) == (wanted & 0xffffff)) {
                sum += QPointF(x, y);
                ++count;
            }
        }
    }
    return count ? sum / count : QPointF();
}

} // namespace

// The real program on a real X display, driven by real key events, checked by its pixels.
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void connectsByKeysAndShowsRobotsInPlace();
};

void TestDesktop::connectsByKeysAndShowsRobotsInPlace()
{
    // The untouched dialog asks for port 2222; if that is taken here, the port is typed instead.
    QTcpServer peer;
    const bool defaultPort = peer.listen(QHostAddress::Any, 2222);
    if (!defaultPort)
        QVERIFY(peer.listen(QHostAddress::Any, 0));

    XSession session;
    QVERIFY2(session.start(), "Xvfb did not start");
    session.launch(session.viewer, QStringLiteral(VIEWER_PATH));
    QVERIFY(session.viewer.waitForStarted(5000));

    QVERIFY2(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+n"}), "no main window to type into");
    if (defaultPort) {
        QVERIFY2(session.typeInto(QStringLiteral("^New connection$"), {"Return"}), "no connection dialog");
    } else {
        // Focus starts on the "..." button; Tab moves it to the port field.
        QVERIFY2(session.typeInto(QStringLiteral("^New connection$"), {"Tab", "ctrl+a"}), "no connection dialog");
        QVERIFY(!session.run(QStringLiteral("xdotool"), {"type", QString::number(peer.serverPort())}).isNull());
        QVERIFY(!session.run(QStringLiteral("xdotool"), {"key", "Return"}).isNull());
    }

    QVERIFY2(peer.waitForNewConnection(20000), "the viewer did not connect");
    QTcpSocket *viewer = peer.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(viewer->bytesAvailable() >= 44, 10000);
    const QByteArray greeting = viewer->readAll();
    qInfo("peer received greeting of %d bytes: \"%s\"", int(greeting.size()), greeting.constData());
    QCOMPARE(greeting, QByteArray("VelmoraViewer connection as QTcpSocket in QT"));

    // Keep the robots fresh, as a simulator would, while the screen is captured.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, viewer, [viewer] {
        for (const Figure &f : figures)
            viewer->write(records::robot(f.number, f.color.red(), f.color.green(), f.color.blue(), f.scenePos.x(),
                                         f.scenePos.y()));
    });
    ticker.start(50);
    QTest::qWait(1500);

    const QString shotPath = QDir::current().absoluteFilePath(QStringLiteral("desktop-robots.png"));
    const QImage shot = session.screenshot(shotPath);
    QVERIFY2(!shot.isNull(), "no screenshot");
    qInfo("screenshot: %s", qPrintable(shotPath));

    QPointF centres[3];
    for (int i = 0; i < 3; ++i) {
        int count = 0;
        centres[i] = centreOf(shot, figures[i].color, count);
        // A body is a 20 x 40 ellipse; eyes and ears cover part of it.
        QVERIFY2(count > 200 && count < 900, qPrintable(QStringLiteral("%1: %2 pixels").arg(figures[i].name).arg(count)));
    }
    // Shown 1:1: the robots stand apart on screen exactly as in the scene.
    for (int i = 1; i < 3; ++i) {
        const QPointF onScreen = centres[i] - centres[0];
        const QPointF inScene = figures[i].scenePos - figures[0].scenePos;
        QVERIFY2((onScreen - inScene).manhattanLength() < 3,
                 qPrintable(QStringLiteral("%1 is off by (%2, %3)")
                                .arg(figures[i].name)
                                .arg(onScreen.x() - inScene.x())
                                .arg(onScreen.y() - inScene.y())));
    }
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
