#include "render/figurecache.h"
#include "render/tileblender.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "support/fromorigin.h"

#include <QGraphicsView>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

const QColor background(250, 250, 245);

// How the cache's figures reach the picture: blended straight onto its pixels, or through a
// layer of their own, as under a clipped painter.
enum class Route { Straight, ThroughLayer };

// A view of the scene from its origin at the given scale, smooth, as the main window shows it.
std::unique_ptr<QGraphicsView> viewAt(Viewer &scene, double scale, QSize sceneSize)
{
    auto view = std::make_unique<QGraphicsView>(&scene);
    showFromOrigin(*view, sceneSize, scale);
    view->setRenderHint(QPainter::Antialiasing, true);
    view->setOptimizationFlags(QGraphicsView::DontSavePainterState);
    view->setBackgroundBrush(background);
    return view;
}

// The scene so shown on a screen of the given device pixel ratio, in its device pixels.
QImage renderAt(Viewer &scene, double scale, QSize sceneSize, double ratio = 1,
                Route route = Route::Straight)
{
    const std::unique_ptr<QGraphicsView> view = viewAt(scene, scale, sceneSize);
    // As a screen of that ratio shows it: what grabbing the viewport there would give.
    QImage image((QSizeF(view->size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        if (route == Route::ThroughLayer)
            painter.setClipRect(QRect(QPoint(), view->size()));
        view->viewport()->render(&painter);
    }
    image.setDevicePixelRatio(1);
    return image;
}

Robot *place(Viewer &scene, uint32_t number, QPointF pos, qreal rotation, QColor body)
{
    Robot *robot = scene.robotAt(number);
    robot->setColor(body.red(), body.green(), body.blue());
    robot->setPos(pos);
    robot->setRotation(rotation);
    robot->hasData = true;
    robot->lastUpdate = QDateTime::currentDateTimeUtc().addDays(1);
    return robot;
}

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The largest difference of a channel between two pictures of one size.
int worstDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            worst = qMax(worst, channelDifference(a.pixel(x, y), b.pixel(x, y)));
    }
    return worst;
}

// Where the cache puts a robot: on a whole device pixel, turned by a whole heading step.
QPointF snapped(QPointF pos, double scale)
{
    return QPointF(std::round(pos.x() * scale), std::round(pos.y() * scale)) / scale;
}

// The same turn as the cache's image for it, from 0 up to a full turn.
qreal stepped(qreal rotation, double scale)
{
    const int steps = FigureCache::stepsAt(scale);
    const long step = std::lround(rotation / 360.0 * steps);
    return double(((step % steps) + steps) % steps) * 360.0 / steps;
}

// Centre of the pixels of this colour (within 3 levels: scaled images round a little), and how
// many there are.
QPointF centreOfColour(const QImage &image, const QColor &colour, int &count)
{
    QPointF sum;
    count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (channelDifference(image.pixel(x, y), colour.rgb()) <= 3) {
                sum += QPointF(x, y);
                ++count;
            }
        }
    }
    return count ? sum / count : QPointF();
}

struct Pose
{
    QPointF pos;
    qreal rotation;
    QColor body;
};

// Two scenes of the same robots: one painted through the figure cache, one drawn directly.
struct TwinScene
{
    // However slow the machine, by default every image is made in the first frame.
    explicit TwinScene(int buildBudgetMs = std::numeric_limits<int>::max())
    {
        cached.figures.setBuildBudgetMs(buildBudgetMs);
        direct.figures.setEnabled(false);
    }

    // The robot as the cache gets it, and as it is drawn directly.
    void place(uint32_t number, const Pose &forCache, const Pose &drawn)
    {
        ::place(cached, number, forCache.pos, forCache.rotation, forCache.body);
        ::place(direct, number, drawn.pos, drawn.rotation, drawn.body);
    }
    void place(uint32_t number, const Pose &pose) { place(number, pose, pose); }
    // Drawn directly where the cache shows it: snapped to a whole pixel and heading step.
    void placeSnapped(uint32_t number, const Pose &pose, double scale)
    {
        place(number, pose,
              Pose{snapped(pose.pos, scale), stepped(pose.rotation, scale), pose.body});
    }

    QImage fromCache(double scale, QSize area, double ratio = 1, Route route = Route::Straight)
    {
        return renderAt(cached, scale, area, ratio, route);
    }
    QImage drawn(double scale, QSize area, double ratio = 1)
    {
        return renderAt(direct, scale, area, ratio);
    }

    Viewer cached;
    Viewer direct;
};

} // namespace

Q_DECLARE_METATYPE(Route)

// The figure cache paints what drawing the figure directly paints.
class TestFigureCache : public QObject
{
    Q_OBJECT

private slots:
    void equalsDirectDrawingAtItsPose_data();
    void equalsDirectDrawingAtItsPose();
    void aCrowdBlendedOnBothCoresEqualsDirectDrawing_data();
    void aCrowdBlendedOnBothCoresEqualsDirectDrawing();
    void blendsOntoAWindowOnlyThePartPainted_data();
    void blendsOntoAWindowOnlyThePartPainted();
    void closeToDirectDrawingAtTheExactPose();
    void memoryStaysBoundedThroughAnyZoom();
    void beyondItsBudgetAFrameDrawsInPlace();
    void anotherScaleStandsInWhileImagesAreMade();
    void aNearTurnStandsInWhileImagesAreMade();
    void fallsBackWhereImagesWouldNotMatch();
    void aStandInFromAFarSmallerScaleStaysInTheFrame();
};

void TestFigureCache::equalsDirectDrawingAtItsPose_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("scale");
    QTest::addColumn<qreal>("rotation");
    QTest::addColumn<bool>("colliding");
    QTest::addColumn<Route>("route");

    // Screens at 100 %, 150 % and 200 %: the images are made at the pixels shown. The last rows
    // take the small form, and the dot a robot shrinks to when even that is too small.
    static const struct
    {
        double ratio;
        double scale;
    } screens[] = {{1, 0.5},   {1, 1},      {1, 2},    {1, 0.32}, {1.5, 1},
                   {1.5, 0.5}, {1.5, 0.32}, {2, 1},    {2, 0.5},  {2, 0.25},
                   {1, 0.125}, {1.5, 0.1},  {2, 0.08}, {1, 0.03}, {2, 0.02}};
    static const qreal rotations[] = {0, 37.4, 90, 211.6, 359.7, -123.25};
    for (const auto &screen : screens) {
        for (qreal rotation : rotations) {
            for (bool colliding : {false, true})
                QTest::addRow("ratio %g, scale %g, %g degrees%s", screen.ratio, screen.scale,
                              rotation, colliding ? ", red ears" : "")
                    << screen.ratio << screen.scale << rotation << colliding << Route::Straight;
        }
        for (bool colliding : {false, true})
            QTest::addRow("through the layer, ratio %g, scale %g%s", screen.ratio, screen.scale,
                          colliding ? ", red ears" : "")
                << screen.ratio << screen.scale << rotations[1] << colliding << Route::ThroughLayer;
    }
}

void TestFigureCache::equalsDirectDrawingAtItsPose()
{
    QFETCH(double, ratio);
    QFETCH(double, scale);
    QFETCH(qreal, rotation);
    QFETCH(bool, colliding);
    QFETCH(Route, route);

    // A second robot under the first makes its ears red.
    QVector<Pose> poses{{{60.3, 70.7}, rotation, QColor(20, 140, 230)}};
    if (colliding)
        poses.append({{68.6, 79.2}, rotation + 50, QColor(230, 90, 20)});

    // Snapped to whole device pixels and the heading steps of the scale in device pixels.
    const double pixelScale = scale * ratio;
    TwinScene twins;
    for (int i = 0; i < poses.size(); ++i)
        twins.placeSnapped(uint32_t(i), poses[i], pixelScale);
    const QSize area(140, 150);
    const QImage fromCache = twins.fromCache(scale, area, ratio, route);
    const QImage drawn = twins.drawn(scale, area, ratio);
    QVERIFY(twins.cached.figures.bytes() > 0);
    QCOMPARE(twins.direct.figures.bytes(), 0);

    const int worst = worstDifference(fromCache, drawn);
    QVERIFY2(worst <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    const Pose &top = poses.last();
    if (pixelScale < Robot::minDetailForFullFigure) {
        // A few pixels: the top robot's body shows its colour somewhere, drawn and cached.
        for (const QImage &image : {fromCache, drawn}) {
            int pixels = 0;
            centreOfColour(image, top.body, pixels);
            QVERIFY(pixels > 0);
        }
        return;
    }
    // Inside the body of the robot on top, below the eyes, the colour is the robot's exactly.
    const QPointF bodyCentre
        = snapped(top.pos, pixelScale) * pixelScale
          + QTransform().rotate(stepped(top.rotation, pixelScale)).map(QPointF(0, 8)) * pixelScale;
    QCOMPARE(QColor(fromCache.pixel(bodyCentre.toPoint())), top.body);
    QCOMPARE(QColor(drawn.pixel(bodyCentre.toPoint())), top.body);
}

void TestFigureCache::aCrowdBlendedOnBothCoresEqualsDirectDrawing_data()
{
    QTest::addColumn<Route>("route");
    QTest::newRow("straight") << Route::Straight;
    QTest::newRow("through the layer") << Route::ThroughLayer;
}

void TestFigureCache::aCrowdBlendedOnBothCoresEqualsDirectDrawing()
{
    QFETCH(Route, route);
    // Enough robots for the tiles to be shared out between two threads, across tile borders,
    // apart from each other (overlapping figures round once per layer drawn directly, and
    // snapping may change whose ears are red): the picture is the one drawn directly.
    TwinScene twins;
    QRandomGenerator random(19);
    const double scale = 0.5;
    const int columns = 30;
    const double spacing = 90; // more than a turned figure's reach, twice
    const uint32_t crowd = uint32_t(TileBlender::fewestBlitsToShare) + 100;
    for (uint32_t i = 0; i < crowd; ++i) {
        const QPointF pos(spacing * (0.5 + int(i) % columns) + random.bounded(4.0),
                          spacing * (0.5 + int(i) / columns) + random.bounded(4.0));
        twins.placeSnapped(i,
                           Pose{pos, random.bounded(360.0),
                                QColor::fromHsv(int(i % 360), 200, 230)},
                           scale);
    }
    const QSize area(int(spacing * columns), int(spacing * (int(crowd) / columns + 1)));
    const int worst = worstDifference(twins.fromCache(scale, area, 1, route),
                                      twins.drawn(scale, area));
    // Among this many random headings and colours, a few outline pixels round to 3 levels off
    // (the overlay is rounded once, direct drawing once per part); a tile blended wrong, or
    // twice, or by both threads, differs by far more.
    QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
}

void TestFigureCache::blendsOntoAWindowOnlyThePartPainted_data()
{
    QTest::addColumn<QRegion>("part");
    QTest::newRow("a rectangle") << QRegion(30, 25, 150, 90);
    QTest::newRow("a rectangle past the corner") << QRegion(170, 110, 200, 200);
    QTest::newRow("two rectangles") << (QRegion(10, 10, 60, 50) | QRegion(120, 70, 90, 60));
}

void TestFigureCache::blendsOntoAWindowOnlyThePartPainted()
{
    // A window repaints the part that changed, and figures reach across its edges: the pixels
    // beyond it stay as they were, and within it the picture is the whole frame's.
    QFETCH(QRegion, part);
    Viewer scene;
    scene.figures.setBuildBudgetMs(std::numeric_limits<int>::max());
    const QSize area(240, 160);
    for (uint32_t i = 0; i < 24; ++i)
        place(scene, i, QPointF(20 + 33.3 * (i % 7), 25 + 41.7 * (i / 7)), i * 47.0,
              QColor::fromHsv(int(i) * 15, 200, 230));
    const QImage whole = renderAt(scene, 1, area);

    const std::unique_ptr<QGraphicsView> view = viewAt(scene, 1, area);
    const QColor untouched(255, 0, 255);
    QImage painted(area, QImage::Format_RGB32);
    painted.fill(untouched);
    // Placed where the part is: render puts the part's corner at the offset given.
    view->viewport()->render(&painted, part.boundingRect().topLeft(), part);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb pixel = painted.pixel(x, y);
            if (!part.contains(QPoint(x, y)))
                QVERIFY2(pixel == untouched.rgb(),
                         qPrintable(QStringLiteral("%1, %2 painted").arg(x).arg(y)));
            else
                QVERIFY2(channelDifference(pixel, whole.pixel(x, y)) <= 2,
                         qPrintable(QStringLiteral("%1, %2 differs").arg(x).arg(y)));
        }
    }
}

void TestFigureCache::closeToDirectDrawingAtTheExactPose()
{
    // 150 robots spread out at 1:1, at any position and heading, each in a colour of its own:
    // the cache moves each by at most half a pixel and half a heading step, and nothing else.
    TwinScene twins;
    QRandomGenerator random(11);
    QVector<QColor> bodies;
    for (uint32_t i = 0; i < 150; ++i) {
        const QPointF pos(40 + (i % 15) * 60 + random.bounded(10.0),
                          40 + (i / 15) * 70 + random.bounded(10.0));
        bodies.append(QColor::fromHsv(int(i * 12 / 5), 200, 230));
        twins.place(i, Pose{pos, random.bounded(360.0), bodies.last()});
    }
    const QSize area(940, 760);
    const QImage fromCache = twins.fromCache(1, area);
    const QImage drawn = twins.drawn(1, area);

    // Where each body stands, which way it lies and how large it is, from the pixels of
    // exactly its colour.
    struct Body
    {
        QPointF sum;
        double xx = 0, yy = 0, xy = 0;
        int pixels = 0;
        QPointF centre() const { return sum / pixels; }
        // Of the long axis, in degrees from 0 to 180.
        double axis() const
        {
            const QPointF c = centre();
            const double mxx = xx / pixels - c.x() * c.x();
            const double myy = yy / pixels - c.y() * c.y();
            const double mxy = xy / pixels - c.x() * c.y();
            return std::fmod(qRadiansToDegrees(0.5 * std::atan2(2 * mxy, mxx - myy)) + 180, 180);
        }
    };
    const auto bodiesIn = [&bodies](const QImage &image) {
        QHash<QRgb, Body> found;
        for (const QColor &body : qAsConst(bodies))
            found.insert(body.rgb(), Body());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const auto it = found.find(image.pixel(x, y));
                if (it != found.end()) {
                    it->sum += QPointF(x, y);
                    it->xx += double(x) * x;
                    it->yy += double(y) * y;
                    it->xy += double(x) * y;
                    ++it->pixels;
                }
            }
        }
        return found;
    };
    const QHash<QRgb, Body> cachedBodies = bodiesIn(fromCache);
    const QHash<QRgb, Body> drawnBodies = bodiesIn(drawn);
    for (const QColor &body : qAsConst(bodies)) {
        const Body &a = cachedBodies[body.rgb()];
        const Body &b = drawnBodies[body.rgb()];
        QVERIFY2(a.pixels > 200 && b.pixels > 200, qPrintable(body.name()));
        const QPointF shift = a.centre() - b.centre();
        QVERIFY2(std::hypot(shift.x(), shift.y()) <= 1,
                 qPrintable(QStringLiteral("%1 moved by (%2, %3)")
                                .arg(body.name())
                                .arg(shift.x())
                                .arg(shift.y())));
        const double turn = std::abs(a.axis() - b.axis());
        QVERIFY2(std::min(turn, 180 - turn) <= 3,
                 qPrintable(QStringLiteral("%1 turned by %2 degrees").arg(body.name()).arg(turn)));
        QVERIFY2(std::abs(a.pixels - b.pixels) <= 0.15 * b.pixels,
                 qPrintable(QStringLiteral("%1: %2 pixels, %3 drawn")
                                .arg(body.name())
                                .arg(a.pixels)
                                .arg(b.pixels)));
    }

    // Sharp edges moved by a fraction of a pixel change by many levels: told, not judged.
    int robotPixels = 0;
    int close = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = fromCache.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            close += channelDifference(a, b) <= 16;
            robotPixels += a != background.rgb() || b != background.rgb();
        }
    }
    const int far = drawn.width() * drawn.height() - close;
    qInfo("within 16 levels: %.1f %% of all pixels, %.1f %% of robot pixels",
          100.0 * close / (drawn.width() * drawn.height()),
          100.0 * (robotPixels - far) / robotPixels);
}

void TestFigureCache::memoryStaysBoundedThroughAnyZoom()
{
    // Zooming in from 1/64 to 16 and out again, with robots at every heading, red ears and not.
    FigureCache cache(&Robot::drawLayer, Robot::figureBounds);
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    QVector<double> zooms;
    for (double scale = 1.0 / 64; scale <= 16; scale *= 1.25)
        zooms.append(scale);
    for (int i = zooms.size() - 2; i >= 0; --i)
        zooms.append(zooms[i] * 1.01);
    for (double scale : qAsConst(zooms)) {
        const int steps = FigureCache::stepsAt(scale);
        for (int step = 0; step < steps; ++step) {
            QTransform world = QTransform::fromTranslate(32, 32);
            world.rotate(360.0 * step / steps);
            world.scale(scale, scale);
            painter.setWorldTransform(world);
            const bool cached = cache.paint(&painter, Qt::blue, step % 2 == 0);
            cache.flush(&painter);
            QCOMPARE(cached, scale <= FigureCache::maxScale);
            QVERIFY(cache.bytes() <= FigureCache::maxBytes);
        }
    }
    qInfo("peak %.1f MiB", cache.peakBytes() / 1048576.0);
    QVERIFY(cache.peakBytes() <= FigureCache::maxBytes);
}

void TestFigureCache::beyondItsBudgetAFrameDrawsInPlace()
{
    // With no time to make images, the first frame draws every figure directly, in its own
    // place in the drawing order: robot 1 stays above robot 0 where they overlap.
    TwinScene twins(0);
    const Pose poses[] = {{{60.3, 70.7}, 12, QColor(20, 140, 230)},
                          {{72.6, 79.2}, 75, QColor(230, 90, 20)},
                          {{150.2, 60.4}, 200, QColor(40, 200, 60)}};
    for (uint32_t i = 0; i < 3; ++i)
        twins.place(i, poses[i]);
    const QSize area(220, 150);
    const QImage firstFrame = twins.fromCache(1, area);
    const QImage drawn = twins.drawn(1, area);
    // The first robot's images are made before the budget is found spent; it stands snapped,
    // and only its edges differ.
    QVERIFY(twins.cached.figures.bytes() > 0);
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            differing += channelDifference(firstFrame.pixel(x, y), drawn.pixel(x, y)) > 2;
    }
    QVERIFY2(differing < drawn.width() * drawn.height() / 20,
             qPrintable(QString::number(differing)));
    // Between the two, robot 1's body covers robot 0's ear, as drawn directly.
    const QPoint overlap = ((poses[0].pos + poses[1].pos) / 2).toPoint();
    QCOMPARE(QColor(drawn.pixel(overlap)), poses[1].body);
    QCOMPARE(QColor(firstFrame.pixel(overlap)), poses[1].body);
}

void TestFigureCache::anotherScaleStandsInWhileImagesAreMade()
{
    // Shown at 1:1 first, then zoomed in with no time to make images: the 1:1 images, scaled,
    // stand in, in their place in the drawing order, close to the figure drawn at the new scale.
    const Pose poses[] = {{{60.3, 70.7}, 12, QColor(20, 140, 230)},
                          {{72.6, 79.2}, 75, QColor(230, 90, 20)},
                          {{150.2, 60.4}, 200, QColor(40, 200, 60)}};
    TwinScene twins;
    for (uint32_t i = 0; i < 3; ++i)
        twins.place(i, poses[i]);
    const QSize area(220, 150);
    twins.fromCache(1, area);
    const qint64 atOneToOne = twins.cached.figures.bytes();
    twins.cached.figures.setBuildBudgetMs(0);
    const QImage zoomed = twins.fromCache(1.25, area);
    const QImage drawn = twins.drawn(1.25, area);
    // Only the first robot's images were made at the new scale; the other two stood in.
    QVERIFY(twins.cached.figures.bytes() > atOneToOne);
    QCOMPARE(twins.cached.figures.standInsDrawn(), 2);

    const QPoint overlap = ((poses[0].pos + poses[1].pos) / 2 * 1.25).toPoint();
    QVERIFY(channelDifference(zoomed.pixel(overlap), poses[1].body.rgb()) <= 3);
    for (const Pose &pose : poses) {
        int inZoomed = 0, inDrawn = 0;
        const QPointF a = centreOfColour(zoomed, pose.body, inZoomed);
        const QPointF b = centreOfColour(drawn, pose.body, inDrawn);
        QVERIFY2(std::abs(inZoomed - inDrawn) <= 0.25 * inDrawn,
                 qPrintable(QStringLiteral("%1 vs %2").arg(inZoomed).arg(inDrawn)));
        // Softened edges eat more of the body near the eyes and ears than near the tail.
        QVERIFY2((a - b).manhattanLength() <= 3,
                 qPrintable(QStringLiteral("(%1, %2)").arg((a - b).x()).arg((a - b).y())));
    }
}

void TestFigureCache::aNearTurnStandsInWhileImagesAreMade()
{
    // With no time to make more than the first robot's images, a robot turned two degrees
    // further shows those, sharp and at its own place, until its own are made; one turned much
    // further is drawn as itself.
    const Pose poses[] = {{{40.3, 40.7}, 40, QColor(20, 140, 230)},
                          {{120.6, 40.2}, 42, QColor(230, 90, 20)},
                          {{80.2, 110.4}, 130, QColor(40, 200, 60)}};
    TwinScene twins(0);
    for (uint32_t i = 0; i < 3; ++i) {
        // As the cache shows them: the second robot turned as the first.
        const qreal shownTurn = i == 2 ? poses[i].rotation : poses[0].rotation;
        twins.place(i, poses[i],
                    Pose{i == 2 ? poses[i].pos : snapped(poses[i].pos, 1), shownTurn,
                         poses[i].body});
    }
    const QSize area(160, 150);
    const QImage fromCache = twins.fromCache(1, area);
    const QImage drawn = twins.drawn(1, area);
    QCOMPARE(twins.cached.figures.standInsDrawn(), 1);
    const int worst = worstDifference(fromCache, drawn);
    QVERIFY2(worst <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
}

void TestFigureCache::fallsBackWhereImagesWouldNotMatch()
{
    FigureCache cache([](QPainter *, const QColor &, FigureCache::Layer, bool) {},
                      Robot::figureBounds);
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    QVERIFY2(!cache.paint(&painter, Qt::blue, false), "unsmoothed");
    painter.setRenderHint(QPainter::Antialiasing);
    QVERIFY(cache.paint(&painter, Qt::blue, false));
    painter.setWorldTransform(QTransform().shear(0.3, 0));
    QVERIFY2(!cache.paint(&painter, Qt::blue, false), "skewed");
    painter.setWorldTransform(QTransform::fromScale(1, -1));
    QVERIFY2(!cache.paint(&painter, Qt::blue, false), "mirrored");
    painter.setWorldTransform(QTransform::fromScale(2, 1));
    QVERIFY2(!cache.paint(&painter, Qt::blue, false), "stretched");
    painter.setWorldTransform(QTransform::fromScale(3, 3));
    QVERIFY2(!cache.paint(&painter, Qt::blue, false), "too large");
    painter.resetTransform();
    cache.setEnabled(false);
    QVERIFY2(!cache.paint(&painter, Qt::blue, false), "switched off");
}

void TestFigureCache::aStandInFromAFarSmallerScaleStaysInTheFrame()
{
    // Fitted to robots a hundred billion units apart, figures are made at a billionth of their
    // size; zoomed in on two of them with time to make one robot's images only, the other's
    // tiny image stands in, scaled up two billion times: where it lands is still worked out
    // within the frame (the sanitizers' runs catch the arithmetic that was not).
    Viewer scene;
    const QPointF far(5e10, 5e10);
    place(scene, 0, far, 30, QColor(20, 140, 230));
    place(scene, 1, far + QPointF(12, 3), 200, QColor(230, 90, 20));
    place(scene, 2, QPointF(), 0, QColor(40, 200, 60));
    const auto frame = [&scene](const QRectF &source) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(0, 0, 100, 100), source);
        return image;
    };
    frame(QRectF(0, 0, 1e11, 1e11));
    scene.figures.setBuildBudgetMs(0);
    frame(QRectF(far - QPointF(25, 25), QSizeF(50, 50)));
    QCOMPARE(scene.figures.standInsDrawn(), 1);
}

QTEST_MAIN(TestFigureCache)
#include "tst_figurecache.moc"
