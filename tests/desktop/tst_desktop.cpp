#include "render/colourmap.h"
#include "support/records.h"
#include "support/simprocess.h"
#include "xsession.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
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

// Whether a square of the given side, all of exactly this colour, stands right of `fromX`.
bool solidSquareOf(const QImage &image, const QColor &color, int side, int fromX)
{
    const QRgb wanted = color.rgb() & 0xffffff;
    const auto is = [&](int x, int y) { return (image.pixel(x, y) & 0xffffff) == wanted; };
    for (int y = 0; y + side <= image.height(); ++y) {
        for (int x = fromX; x + side <= image.width(); ++x) {
            if (!is(x, y) || !is(x + side - 1, y) || !is(x, y + side - 1)
                || !is(x + side - 1, y + side - 1))
                continue;
            bool solid = true;
            for (int dy = 0; dy < side && solid; ++dy) {
                for (int dx = 0; dx < side && solid; ++dx)
                    solid = is(x + dx, y + dy);
            }
            if (solid)
                return true;
        }
    }
    return false;
}

// The longest row of pixels of exactly this colour right of `fromX`: a plotted line, not text.
int longestRunOf(const QImage &image, const QColor &color, int fromX)
{
    const QRgb wanted = color.rgb() & 0xffffff;
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = fromX; x < image.width(); ++x) {
            run = (image.pixel(x, y) & 0xffffff) == wanted ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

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

// The part of the screen inside the robot view of a window at the origin, in 8 x 8 cells.
struct ViewCells
{
    static constexpr int columns = 8;
    static constexpr int rows = 8;
    // Above the timeline bar, which shows under the view once records have arrived.
    const QRect area{20, 45, 600, 360};

    // How many cells hold at least one pixel of a saturated colour (a robot's body).
    int coloured(const QImage &shot) const
    {
        int cells = 0;
        for (int cell = 0; cell < columns * rows; ++cell) {
            const int w = area.width() / columns;
            const int h = area.height() / rows;
            const QRect box(area.left() + (cell % columns) * w, area.top() + (cell / columns) * h,
                            w, h);
            cells += hasRobotColour(shot, box);
        }
        return cells;
    }

    static bool hasRobotColour(const QImage &shot, const QRect &box)
    {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::max({c.red(), c.green(), c.blue()})
                        - std::min({c.red(), c.green(), c.blue()})
                    > 100)
                    return true;
            }
        }
        return false;
    }
};

// Sends every figure's record twenty times a second, as a simulator would.
void keepFiguresFresh(QTimer &ticker, QTcpSocket *viewer)
{
    QObject::connect(&ticker, &QTimer::timeout, viewer, [viewer] {
        for (const Figure &f : figures)
            viewer->write(records::robot(f.number, f.color.red(), f.color.green(), f.color.blue(),
                                         f.scenePos.x(), f.scenePos.y()));
        viewer->flush();
    });
    ticker.start(50);
}

// Whether a horizontal scroll bar shows in the part of the screen, as a person sees one: a band
// 10 to 20 rows tall, a flat light grey inside and a darker grey line above and below, over at
// least 60 pixels. (A plot's frame is white inside and taller.)
bool horizontalScrollBarIn(const QImage &shot, const QRect &part)
{
    constexpr int least = 60;
    const auto flatGrey = [&](int y, int x, int low, int high) {
        const QRgb first = shot.pixel(x, y);
        const int grey = qRed(first);
        if (grey != qGreen(first) || grey != qBlue(first) || grey < low || grey > high)
            return false;
        for (int dx = 1; dx < least; ++dx) {
            if (shot.pixel(x + dx, y) != first)
                return false;
        }
        return true;
    };
    for (int y = part.top(); y <= part.bottom() - 10; ++y) {
        for (int x = part.left(); x + least <= part.right(); ++x) {
            if (!flatGrey(y, x, 150, 215))
                continue;
            for (int height = 10; height <= 20 && y + height <= part.bottom(); ++height) {
                bool inside = true;
                for (int row = y + 1; row < y + height && inside; ++row)
                    inside = flatGrey(row, x, 216, 254);
                if (inside && flatGrey(y + height, x, 150, 215))
                    return true;
            }
        }
    }
    return false;
}

// Where a screenshot is written: beside the test, to look at after a run.
QString shotPath(const QString &name)
{
    return QDir::current().absoluteFilePath(name);
}

int pixelsOf(const QImage &shot, const QColor &color)
{
    int count = 0;
    centreOf(shot, color, count);
    return count;
}

// The viewer on a display of its own, connected by keys to the test's peer.
struct ConnectedViewer
{
    QTcpServer peer;
    XSession session;
    QTcpSocket *socket = nullptr;
    // Sends records while the test runs; keepFiguresFresh starts it with the figures'.
    QTimer ticker;
    // Why the viewer could not be started and connected.
    QString failure;

    bool start()
    {
        failure = connect();
        return failure.isEmpty();
    }

    void keepFiguresFresh() { ::keepFiguresFresh(ticker, socket); }

private:
    QString connect()
    {
        if (!peer.listen(QHostAddress::LocalHost, 0))
            return QStringLiteral("no port to listen on");
        if (!session.start())
            return QStringLiteral("Xvfb did not start");
        session.launch(session.viewer, QStringLiteral(VIEWER_PATH));
        if (!session.viewer.waitForStarted(5000))
            return QStringLiteral("the viewer did not start");
        if (!session.connectViewerTo(peer.serverPort()))
            return QStringLiteral("no window or dialog to type into");
        // The event loop ran while keys were typed, so the connection may be waiting already.
        if (!QTest::qWaitFor([this] { return peer.hasPendingConnections(); }, 20000))
            return QStringLiteral("the viewer did not connect");
        socket = peer.nextPendingConnection();
        return QString();
    }
};

} // namespace

// The real program on a real X display, driven by real key events, checked by its pixels.
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void connectsByKeysAndShowsRobotsInPlace_data();
    void connectsByKeysAndShowsRobotsInPlace();
    void zoomsOutToTheWholeSwarmAndBackToOneToOne();
    void selectsFollowsInspectsAndSavesARobot();
    void pausesStepsBackAndReturnsToLive();
    void exportsTheHistoryAsAVideo();
    void coloursRobotsByTheirBatteryWithALegend();
    void measuresMarksAndSumsUpTheSwarm();
};

void TestDesktop::connectsByKeysAndShowsRobotsInPlace_data()
{
    // Most laptops and large monitors scale the screen: the figures are drawn at its pixels.
    QTest::addColumn<double>("scaling");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("200 %") << 2.0;
}

void TestDesktop::connectsByKeysAndShowsRobotsInPlace()
{
    QFETCH(double, scaling);
    // The untouched dialog asks for port 2222; if that is taken here, the port is typed instead.
    QTcpServer peer;
    const bool defaultPort = peer.listen(QHostAddress::Any, 2222);
    if (!defaultPort)
        QVERIFY(peer.listen(QHostAddress::Any, 0));

    XSession session;
    session.scaleFactor = scaling;
    QVERIFY2(session.start(scaling == 1 ? QStringLiteral("1024x768x24")
                                        : QStringLiteral("2048x1536x24")),
             "Xvfb did not start");
    session.launch(session.viewer, QStringLiteral(VIEWER_PATH));
    QVERIFY(session.viewer.waitForStarted(5000));

    if (defaultPort) {
        QVERIFY2(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+n"}),
                 "no main window to type into");
        QVERIFY2(session.typeInto(QStringLiteral("^New connection$"), {"Return"}),
                 "no connection dialog");
    } else {
        QVERIFY2(session.connectViewerTo(peer.serverPort()), "no window or dialog to type into");
    }

    // The event loop ran while keys were typed, so the connection may be waiting already.
    QTRY_VERIFY2_WITH_TIMEOUT(peer.hasPendingConnections(), "the viewer did not connect", 20000);
    QTcpSocket *viewer = peer.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(viewer->bytesAvailable() >= 44, 10000);
    const QByteArray greeting = viewer->readAll();
    qInfo("peer received greeting of %d bytes: \"%s\"", int(greeting.size()), greeting.constData());
    QCOMPARE(greeting, records::greeting());

    // Keep the robots fresh, as a simulator would, while the screen is captured.
    QTimer ticker;
    keepFiguresFresh(ticker, viewer);

    // A body is a 20 x 40 ellipse; eyes and ears cover part of it. Scaled, each unit of the
    // scene is `scaling` pixels across.
    const double pixelsPerUnit = scaling * scaling;
    const auto bodyPixels = [pixelsPerUnit](int count) {
        return count > 200 * pixelsPerUnit && count < 900 * pixelsPerUnit;
    };
    const auto allShown = [&bodyPixels](const QImage &shot) {
        return std::all_of(std::begin(figures), std::end(figures),
                           [&](const Figure &f) { return bodyPixels(pixelsOf(shot, f.color)); });
    };
    const QString robotsShot = shotPath(
        QStringLiteral("desktop-robots-%1.png").arg(int(scaling * 100)));
    const QImage shot = session.screenshotUntil(robotsShot, allShown);
    QVERIFY2(!shot.isNull(), "no screenshot");
    qInfo("screenshot: %s", qPrintable(robotsShot));

    QPointF centres[3];
    for (int i = 0; i < 3; ++i) {
        int count = 0;
        centres[i] = centreOf(shot, figures[i].color, count);
        QVERIFY2(bodyPixels(count),
                 qPrintable(QStringLiteral("%1: %2 pixels").arg(figures[i].name).arg(count)));
    }
    // Shown 1:1: the robots stand apart on screen exactly as in the scene, times the scaling.
    for (int i = 1; i < 3; ++i) {
        const QPointF onScreen = centres[i] - centres[0];
        const QPointF inScene = (figures[i].scenePos - figures[0].scenePos) * scaling;
        QVERIFY2((onScreen - inScene).manhattanLength() < 3 * scaling,
                 qPrintable(QStringLiteral("%1 is off by (%2, %3)")
                                .arg(figures[i].name)
                                .arg(onScreen.x() - inScene.x())
                                .arg(onScreen.y() - inScene.y())));
    }
}

void TestDesktop::zoomsOutToTheWholeSwarmAndBackToOneToOne()
{
    SimProcess sim;
    QVERIFY(sim.start({"--robots", "2000", "--arena", "6000x4000", "--rate", "5"}));
    XSession session;
    QVERIFY2(session.start(), "Xvfb did not start");
    session.launch(session.viewer, QStringLiteral(VIEWER_PATH));
    QVERIFY(session.viewer.waitForStarted(5000));

    QVERIFY(session.connectViewerTo(sim.port()));
    QVERIFY2(sim.waitForLog(QStringLiteral("viewer 1 greeting ok")), "the viewer did not connect");

    // Fitting takes the robots shown when the key is pressed, so it is pressed again until
    // the whole swarm has arrived.
    const ViewCells cells;
    const auto fitAgain = [&session] {
        session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+9"});
    };
    const QImage whole = session.screenshotUntil(
        shotPath(QStringLiteral("desktop-swarm-fitted.png")),
        [&cells](const QImage &shot) {
            return cells.coloured(shot) == ViewCells::columns * ViewCells::rows;
        },
        fitAgain);
    QVERIFY(!whole.isNull());
    // 2,000 robots spread over the arena: every part of the view holds some.
    QVERIFY2(cells.coloured(whole) == ViewCells::columns * ViewCells::rows,
             qPrintable(QStringLiteral("%1 of 64 cells show robots").arg(cells.coloured(whole))));

    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+0"}));
    const auto fullSize = [&cells](const QImage &shot) {
        return cells.coloured(shot) < 40
               && pixelsOf(shot, QColor(Qt::darkYellow)) + pixelsOf(shot, QColor(Qt::red)) > 150;
    };
    const QImage oneToOne = session.screenshotUntil(shotPath("desktop-swarm-1to1.png"), fullSize);
    QVERIFY(!oneToOne.isNull());
    // At 1:1 a few robots fill the view at full size, ears and all.
    QVERIFY2(cells.coloured(oneToOne) < 40,
             qPrintable(QStringLiteral("%1 cells").arg(cells.coloured(oneToOne))));
    QVERIFY(pixelsOf(oneToOne, QColor(Qt::darkYellow)) + pixelsOf(oneToOne, QColor(Qt::red)) > 150);

    // The simulator stops: with nothing else moving, the robots still leave the picture.
    sim.process.kill();
    QVERIFY(sim.process.waitForFinished(10000));
    const QImage gone = session.screenshotUntil(shotPath(QStringLiteral("desktop-stopped.png")),
                                                [&cells](const QImage &shot) {
                                                    return cells.coloured(shot) == 0;
                                                });
    QVERIFY2(cells.coloured(gone) == 0,
             qPrintable(QStringLiteral("%1 cells still show robots").arg(cells.coloured(gone))));
}

void TestDesktop::selectsFollowsInspectsAndSavesARobot()
{
    ConnectedViewer connected;
    QVERIFY2(connected.start(), qPrintable(connected.failure));
    XSession &session = connected.session;
    connected.keepFiguresFresh();
    const QString selectedShot = shotPath(QStringLiteral("desktop-selected.png"));
    const QColor blue = figures[2].color;

    // A real click on the blue robot's body selects it: a ring appears around it.
    const QImage before = session.screenshotUntil(selectedShot, [&blue](const QImage &shot) {
        return pixelsOf(shot, blue) > 200;
    });
    int count = 0;
    const QPointF body = centreOf(before, blue, count);
    QVERIFY(!session
                 .run(QStringLiteral("xdotool"), {"mousemove", QString::number(qRound(body.x())),
                                                  QString::number(qRound(body.y())), "click", "1"})
                 .isNull());
    const QColor ring(0, 200, 255);
    const QImage selected = session.screenshotUntil(selectedShot, [&ring](const QImage &shot) {
        return pixelsOf(shot, ring) > 100;
    });
    QVERIFY2(pixelsOf(selected, ring) > 100, "no ring around the clicked robot");

    // Zoomed in, F brings it to the middle of the view and keeps it there.
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"),
                             {"ctrl+equal", "ctrl+equal", "ctrl+equal", "f"}));
    const QPointF viewCentre = ViewCells().area.center();
    const auto centred = [&](const QImage &shot) {
        int n = 0;
        const QPointF at = centreOf(shot, blue, n);
        return n > 800 && (at - viewCentre).manhattanLength() < 30;
    };
    const QImage followed = session.screenshotUntil(shotPath(
                                                        QStringLiteral("desktop-following.png")),
                                                    centred);
    QVERIFY2(centred(followed), "the followed robot is not in the middle of the view");

    // Ctrl+I shows the inspector on the right, with a swatch of the robot's colour.
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+i"}));
    const auto swatch = [&blue](const QImage &shot) { return solidSquareOf(shot, blue, 12, 380); };
    const QImage inspected = session.screenshotUntil(shotPath(
                                                         QStringLiteral("desktop-inspector.png")),
                                                     swatch);
    QVERIFY2(swatch(inspected), "no swatch of the robot's colour in the inspector");
    // The inspector scrolls only up and down: nothing like a bar along the bottom of its area,
    // where one would run (the gaps between its plots, framed above and below, look like bars
    // in some styles). The judge of scroll bars sees the zoomed view's own, above the timeline.
    QVERIFY2(horizontalScrollBarIn(inspected, QRect(0, 395, 390, 28)),
             "the judge sees no scroll bar");
    QVERIFY2(!horizontalScrollBarIn(inspected, QRect(395, 420, 245, 40)),
             "a horizontal scroll bar under the inspector");

    // Ctrl+S saves the picture where it is told to.
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+s"}));
    QVERIFY2(session.typeInto(QStringLiteral("^Save picture$"), {"ctrl+a"}), "no file dialog");
    QVERIFY(!session.run(QStringLiteral("xdotool"), {"type", saved}).isNull());
    QVERIFY(!session.run(QStringLiteral("xdotool"), {"key", "Return"}).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saved) && !QImage(saved).isNull(), 30000);
    QVERIFY2(pixelsOf(QImage(saved), blue) > 800, "the saved picture does not show the robot");
}

void TestDesktop::pausesStepsBackAndReturnsToLive()
{
    ConnectedViewer connected;
    QVERIFY2(connected.start(), qPrintable(connected.failure));
    XSession &session = connected.session;
    QTcpSocket *viewer = connected.socket;

    // The red robot walks one unit right with every record, 20 a second, from x = 60 and back
    // every 400 units: where it stands tells which record it was. Waits count records sent,
    // not time, so that a stalled machine only slows the walk.
    constexpr double unitsPerSecond = 20;
    constexpr double lap = 400;
    const Figure walker = figures[0];
    int sent = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, viewer, [&] {
        const double x = 60 + std::fmod(double(sent++), lap);
        viewer->write(records::robot(walker.number, walker.color.red(), walker.color.green(),
                                     walker.color.blue(), x, 150));
        viewer->flush();
    });
    ticker.start(50);

    const auto walkerX = [&walker](const QImage &shot) {
        int count = 0;
        const double x = centreOf(shot, walker.color, count).x();
        return count > 200 ? x : -1.0;
    };
    const auto shotUntil = [&session](const char *name, std::function<bool(const QImage &)> shows) {
        return session.screenshotUntil(shotPath(QString::fromLatin1(name)), shows);
    };
    const auto shown = [&walkerX](const QImage &shot) { return walkerX(shot) >= 0; };
    QVERIFY(!shotUntil("desktop-history-walking.png", shown).isNull());
    // Some three seconds of history at least: 70 records more.
    const int shownAt = sent;
    QVERIFY(QTest::qWaitFor([&] { return sent > shownAt + 70; }, 120000));

    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"space"}));
    const double paused = walkerX(shotUntil("desktop-history-paused.png", shown));
    // Paused, it stays where it is while the stream goes on: ten records more.
    const int pausedAt = sent;
    QVERIFY(QTest::qWaitFor([&] { return sent > pausedAt + 10; }, 120000));
    const double stillPaused = walkerX(shotUntil("desktop-history-paused-2.png", shown));
    QVERIFY2(paused >= 0 && std::abs(stillPaused - paused) <= 1,
             qPrintable(QStringLiteral("moved from %1 to %2").arg(paused).arg(stillPaused)));

    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"alt+Left", "alt+Left"}));
    // At 1:1 a unit is a pixel: 40 to the left at the steady pace. The viewer stamps records
    // as they arrive, so a loaded machine that delays or bunches them shifts this; anything
    // from one to three seconds' walk back is accepted.
    const auto twoSecondsBack = [&](const QImage &shot) {
        const double x = walkerX(shot);
        const double back = std::fmod(paused - x + lap, lap);
        return x >= 0 && back >= unitsPerSecond && back <= 3 * unitsPerSecond;
    };
    const QImage back = shotUntil("desktop-history-back.png", twoSecondsBack);
    QVERIFY2(twoSecondsBack(back), qPrintable(QStringLiteral("paused at %1, two seconds back at %2")
                                                  .arg(paused)
                                                  .arg(walkerX(back))));

    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"End"}));
    // Live again: it walks on, away from where it was paused.
    const auto walkingOn = [&](const QImage &shot) {
        const double x = walkerX(shot);
        return x >= 0 && std::abs(x - paused) > 10 && std::abs(x - walkerX(back)) > 10;
    };
    const QImage live = shotUntil("desktop-history-live.png", walkingOn);
    QVERIFY2(walkingOn(live), qPrintable(QString::number(walkerX(live))));

    // Five seconds on, paused a step back again, the walker picked out only now: its plot of
    // speed and turn rate holds the seconds it walked before, read from what was kept, a line
    // rather than a lone point. Turn rate is drawn over speed, both 0.
    const int liveAt = sent;
    QVERIFY(QTest::qWaitFor([&] { return sent > liveAt + 100; }, 120000));
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"space", "alt+Left"}));
    const QImage again = shotUntil("desktop-history-again.png", shown);
    int count = 0;
    const QPointF walkerAt = centreOf(again, walker.color, count);
    QVERIFY(
        !session
             .run(QStringLiteral("xdotool"), {"mousemove", QString::number(qRound(walkerAt.x())),
                                              QString::number(qRound(walkerAt.y())), "click", "1"})
             .isNull());
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+i"}));
    // The plots stand below the values: the wheel over the inspector brings them into view.
    const auto swatch = [&walker](const QImage &shot) {
        return solidSquareOf(shot, walker.color, 12, 420);
    };
    QVERIFY(swatch(shotUntil("desktop-history-inspector.png", swatch)));
    QVERIFY(!session
                 .run(QStringLiteral("xdotool"),
                      {"mousemove", "510", "250", "click", "--repeat", "5", "5"})
                 .isNull());
    const QColor turnRateSeries(0xd6, 0x27, 0x28);
    const auto plotted = [&turnRateSeries](const QImage &shot) {
        return longestRunOf(shot, turnRateSeries, 380) >= 40;
    };
    const QImage inspected = shotUntil("desktop-history-inspected.png", plotted);
    QVERIFY2(plotted(inspected),
             qPrintable(QStringLiteral("the plot's longest line: %1 px")
                            .arg(longestRunOf(inspected, turnRateSeries, 380))));
}

void TestDesktop::exportsTheHistoryAsAVideo()
{
    ConnectedViewer connected;
    QVERIFY2(connected.start(), qPrintable(connected.failure));
    XSession &session = connected.session;
    connected.keepFiguresFresh();
    int ticks = 0;
    QObject::connect(&connected.ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    const QColor blue = figures[2].color;
    const QImage shown = session.screenshotUntil(shotPath(QStringLiteral("desktop-export.png")),
                                                 [&blue](const QImage &shot) {
                                                     return pixelsOf(shot, blue) > 200;
                                                 });
    QVERIFY(pixelsOf(shown, blue) > 200);
    // Two seconds of records kept at least, counted in records sent: three and a half sent,
    // as a loaded machine may deliver the first of them late and together.
    QVERIFY(QTest::qWaitFor([&ticks] { return ticks > 70; }, 120000));

    // Ctrl+E, the file named in its field (Alt+F), Return: all that is kept, at 30 frames a
    // second, the view as it is.
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("swarm.mp4"));
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+e"}));
    QVERIFY2(session.typeInto(QStringLiteral("^Export video$"), {"alt+f", "ctrl+a"}),
             "no export dialog");
    QVERIFY(!session.run(QStringLiteral("xdotool"), {"type", video}).isNull());
    QVERIFY(!session.run(QStringLiteral("xdotool"), {"key", "Return"}).isNull());
    // The file appears whole when the export is done; the peer goes on sending meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(video), 300000);

    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                   "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0",
                   video});
    QVERIFY(
        QTest::qWaitFor([&ffprobe] { return ffprobe.state() == QProcess::NotRunning; }, 120000));
    // codec, width, height, rate, frames: the view's size made even, two seconds at least.
    const QStringList probed
        = QString::fromLatin1(ffprobe.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
    QCOMPARE(probed.size(), 5);
    QCOMPARE(probed[0], QStringLiteral("h264"));
    QVERIFY2(probed[1].toInt() >= 400 && probed[1].toInt() % 2 == 0, qPrintable(probed[1]));
    QVERIFY2(probed[2].toInt() >= 200 && probed[2].toInt() % 2 == 0, qPrintable(probed[2]));
    QCOMPARE(probed[3], QStringLiteral("30/1"));
    QVERIFY2(probed[4].toInt() >= 60, qPrintable(probed[4]));
}

void TestDesktop::coloursRobotsByTheirBatteryWithALegend()
{
    ConnectedViewer connected;
    QVERIFY2(connected.start(), qPrintable(connected.failure));
    XSession &session = connected.session;
    QTcpSocket *viewer = connected.socket;
    // The three figures with their batteries empty, half full and full.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, viewer, [viewer] {
        for (const Figure &f : figures) {
            QVector<QByteArray> numbers(25, "0");
            numbers[protocol::RobotNumber] = QByteArray::number(f.number);
            numbers[protocol::Red] = QByteArray::number(f.color.red());
            numbers[protocol::Green] = QByteArray::number(f.color.green());
            numbers[protocol::Blue] = QByteArray::number(f.color.blue());
            numbers[protocol::X] = QByteArray::number(f.scenePos.x());
            numbers[protocol::Y] = QByteArray::number(f.scenePos.y());
            numbers[protocol::Battery] = QByteArray::number(f.number * 50);
            viewer->write(records::fromNumbers(numbers));
        }
        viewer->flush();
    });
    ticker.start(50);
    const QImage before = session.screenshotUntil(shotPath(
                                                      QStringLiteral("desktop-colour-before.png")),
                                                  [](const QImage &shot) {
                                                      return pixelsOf(shot, figures[2].color) > 200;
                                                  });
    QVERIFY(pixelsOf(before, figures[2].color) > 200);

    // Ctrl+K, part of the value's name, Return.
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+k"}));
    QVERIFY2(session.typeInto(QStringLiteral("^Colour robots by$"), {"ctrl+a"}),
             "no colour dialog");
    QVERIFY(!session.run(QStringLiteral("xdotool"), {"type", "batt"}).isNull());
    QVERIFY(!session.run(QStringLiteral("xdotool"), {"key", "Return"}).isNull());

    // The bodies take viridis's ends and middle instead of their records' colours, and the
    // legend's bar shows the map's colours one after another.
    const ColourMap viridis;
    const auto coloured = [&viridis](const QImage &shot) {
        QSet<QRgb> mapColours;
        for (int step = 0; step <= 256; ++step)
            mapColours.insert(viridis.colourAt(step / 256.0));
        QSet<QRgb> seen;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (mapColours.contains(shot.pixel(x, y) | 0xff000000))
                    seen.insert(shot.pixel(x, y) | 0xff000000);
            }
        }
        return seen.size() >= 100 && pixelsOf(shot, QColor(0x440154)) > 200
               && pixelsOf(shot, QColor(0x21908d)) > 200 && pixelsOf(shot, QColor(0xfde725)) > 200
               && pixelsOf(shot, figures[2].color) == 0;
    };
    const QImage after = session.screenshotUntil(shotPath(
                                                     QStringLiteral("desktop-colour-battery.png")),
                                                 coloured);
    QVERIFY(coloured(after));
}

void TestDesktop::measuresMarksAndSumsUpTheSwarm()
{
    ConnectedViewer connected;
    QVERIFY2(connected.start(), qPrintable(connected.failure));
    XSession &session = connected.session;
    connected.keepFiguresFresh();
    const auto xdotool = [&session](const QStringList &arguments) {
        return !session.run(QStringLiteral("xdotool"), arguments).isNull();
    };
    const auto blackIn = [](const QImage &shot, const QRect &part) {
        int count = 0;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x)
                count += shot.pixel(x, y) == qRgb(0, 0, 0);
        }
        return count;
    };
    // The scale bar, shown from the start in the view's bottom left corner; B hides it. (The
    // view reaches a little below the cells, down to the timeline.)
    const QRect corner(ViewCells().area.left(), ViewCells().area.bottom() - 50, 220, 64);
    const QImage withBar = session.screenshotUntil(shotPath(
                                                       QStringLiteral("desktop-scale-bar.png")),
                                                   [&](const QImage &shot) {
                                                       return pixelsOf(shot, figures[2].color) > 200
                                                              && blackIn(shot, corner) > 40;
                                                   });
    QVERIFY2(blackIn(withBar, corner) > 40, "no scale bar in the corner");
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"b"}));
    const QImage withoutBar = session.screenshotUntil(shotPath(QStringLiteral("desktop-no-scale-"
                                                                              "bar.png")),
                                                      [&](const QImage &shot) {
                                                          return blackIn(shot, corner) + 40
                                                                 < blackIn(withBar, corner);
                                                      });
    QVERIFY2(blackIn(withoutBar, corner) + 40 < blackIn(withBar, corner), "B left the bar");

    // M and a drag: a line with its length.
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"m"}));
    QVERIFY(xdotool({"mousemove", "60", "330", "mousedown", "1", "mousemove", "160", "340",
                     "mousemove", "260", "350", "mouseup", "1"}));
    const QColor measured(200, 40, 0);
    const QImage line = session.screenshotUntil(shotPath(QStringLiteral("desktop-measured.png")),
                                                [&measured](const QImage &shot) {
                                                    return pixelsOf(shot, measured) > 150;
                                                });
    QVERIFY2(pixelsOf(line, measured) > 150, "no measured line");

    // Esc ends measuring; Shift+drag marks an area; Ctrl+H shows the statistics beside.
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"Escape"}));
    QVERIFY(xdotool({"keydown", "shift", "mousemove", "40", "60", "mousedown", "1", "mousemove",
                     "200", "200", "mousemove", "400", "380", "mouseup", "1", "keyup", "shift"}));
    QVERIFY(session.typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+h"}));
    const QColor marked(0, 90, 200);
    const QColor bars(70, 110, 170);
    const auto summed = [&](const QImage &shot) {
        return pixelsOf(shot, marked) > 300 && pixelsOf(shot, bars) > 500
               && pixelsOf(shot, measured) == 0;
    };
    const QImage statistics = session.screenshotUntil(shotPath(
                                                          QStringLiteral("desktop-statistics.png")),
                                                      summed);
    QVERIFY2(summed(statistics), "no marked area, or no histogram, or the line stayed");
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
