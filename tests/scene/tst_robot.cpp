/*
 * Checks how a robot's figure is painted and that its geometry and pose agree with those of Qt's
 * own graphics item. The painting tests place robots in a Viewer, grab a real QGraphicsView into
 * an image and compare pixels or whole pictures; the others ask a Robot directly. What a frame
 * shows depends on state set beforehand: hasData, lastUpdate and the scene's clock. Painting can
 * also change that state, since a stale robot is moved away by the frame that draws it, so the
 * checks on position and hasData come after the grab.
 */
#include "scene/robot.h"
#include "scene/viewer.h"

#include <QGraphicsView>
#include <QImage>
#include <QtTest>

#include <cstring>

namespace {

// No robot in these tests has this body colour, so a pixel that matches it was left unpainted by
// the figures.
const QColor background = QColor(160, 170, 180);
const QColor darkYellow = QColor(Qt::darkYellow);
// A fixed instant for the scene's clock: staleness is judged against it, not the machine's pace.
constexpr qint64 now = 1'800'000'000'000;

// Shows the given area of the scene 1:1 in a real view and grabs what a person would see.
QImage renderScene(QGraphicsScene &scene, const QRectF &area)
{
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(background);
    view.setSceneRect(area);
    // The view is exactly as large as the area, so a scene point lands on the pixel at its offset
    // from the area's top left corner. For an area starting at (-150, -150), the point (-100,
    // -100) is pixel (50, 50).
    view.resize(area.size().toSize());
    return view.viewport()->grab().toImage();
}

// Gives a robot everything it needs to be painted. The scene keeps ownership of the robot
// returned.
Robot *showRobot(Viewer &scene, uint32_t number, QPointF pos, QColor bodyColor)
{
    Robot *robot = scene.robotAt(number);
    robot->setColor(bodyColor.red(), bodyColor.green(), bodyColor.blue());
    robot->setPos(pos);
    robot->hasData = true;
    // This is the machine's time. A test that fixes the scene's clock has to overwrite it
    // afterwards, or the robot's age would be measured between two unrelated clocks.
    robot->lastUpdate = QDateTime::currentDateTime();
    return robot;
}

} // namespace

// Qt Test runs the slots in the order declared. One whose name ends in _data fills the table for
// its namesake, which then runs once a row with a scene of its own.
class TestRobot : public QObject
{
    Q_OBJECT

private slots:
    void drawsFigureInItsParts_data();
    void drawsFigureInItsParts();
    void earsTurnRedOnlyWhenBodiesOverlap_data();
    void earsTurnRedOnlyWhenBodiesOverlap();
    void tinyRobotsShowBodyAndEarColours();
    void bodyTakesTheColourOfItsValue_data();
    void bodyTakesTheColourOfItsValue();
    void drawsNothingBeforeFirstRecord();
    void staleRobotParksThenVanishes();
    void recentRobotStaysShown_data();
    void recentRobotStaysShown();
    void setColorKeepsOutOfRangeComponents();
    void geometryMatchesFigure();
    void castsFromGraphicsItem();
    void placedAtIsTheItemsSceneTransform_data();
    void placedAtIsTheItemsSceneTransform();
    void keepsItsPoseAsTheItemHasIt();
};

void TestRobot::drawsFigureInItsParts_data()
{
    QTest::addColumn<QPoint>("local");
    QTest::addColumn<QColor>("expected");

    // Points are offsets from the robot's position with y growing downwards, so the nose at -21 is
    // at the top of an unturned figure.
    static const struct
    {
        const char *part;
        QPoint local;
        QColor expected;
    } parts[] = {
        {"body", {0, 10}, QColor(20, 40, 200)}, {"left eye", {-8, -13}, Qt::white},
        {"right eye", {8, -13}, Qt::white},     {"nose", {0, -21}, Qt::black},
        {"left pupil", {-6, -15}, Qt::black},   {"right pupil", {6, -15}, Qt::black},
        {"left ear", {-9, -4}, darkYellow},     {"right ear", {9, -4}, darkYellow},
        {"outside", {15, 15}, background},
    };
    for (const auto &part : parts)
        QTest::newRow(part.part) << part.local << part.expected;
}

void TestRobot::drawsFigureInItsParts()
{
    QFETCH(QPoint, local);
    QFETCH(QColor, expected);

    Viewer scene;
    showRobot(scene, 0, {50, 50}, QColor(20, 40, 200));
    const QImage image = renderScene(scene, {0, 0, 100, 100});
    QCOMPARE(image.pixelColor(QPoint(50, 50) + local), expected);
}

void TestRobot::earsTurnRedOnlyWhenBodiesOverlap_data()
{
    QTest::addColumn<qreal>("distance");
    QTest::addColumn<QColor>("ears");

    // The body is 20 wide, so at 15 apart two bodies share a strip of 5. At 30 there is a gap of
    // 10 between the bodies, though the bounding boxes, about 18 to either side, still meet. At 60
    // even the boxes are clear of each other.
    QTest::newRow("bodies overlap") << 15.0 << QColor(Qt::red);
    QTest::newRow("only ears touch") << 30.0 << darkYellow;
    QTest::newRow("apart") << 60.0 << darkYellow;
}

void TestRobot::earsTurnRedOnlyWhenBodiesOverlap()
{
    QFETCH(qreal, distance);
    QFETCH(QColor, ears);

    Viewer scene;
    showRobot(scene, 0, {100, 100}, Qt::blue);
    showRobot(scene, 1, {100 + distance, 100}, Qt::green);
    const QImage image = renderScene(scene, {0, 0, 300, 200});
    // The outer ear of each robot, where the other robot never reaches.
    QCOMPARE(image.pixelColor(100 - 14, 100 - 4), ears);
    // At a distance of 15 this is x = 129, while the first robot's box ends at 118; the ear seen
    // here can only be the second robot's.
    QCOMPARE(image.pixelColor(int(100 + distance + 14), 100 - 4), ears);
}

void TestRobot::bodyTakesTheColourOfItsValue_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("battery");
    QTest::addColumn<QColor>("body");

    // Batteries at 0, 50 and 100, all three in view, set the automatic range; viridis gives its
    // ends and middle.
    static const struct
    {
        const char *name;
        double scale;
        int battery;
        // Written without alpha: the QColor built from it below ignores those bits and is opaque,
        // as the grabbed pixels are.
        QRgb body;
    } rows[] = {
        {"full size, from the figure cache, the middle", 1, 50, 0x21908d},
        {"full size, from the figure cache, the low end", 1, 0, 0x440154},
        {"three times full size, drawn directly, the middle", 3, 50, 0x21908d},
        {"three times full size, drawn directly, the high end", 3, 100, 0xfde725},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.scale << row.battery << QColor(row.body);
}

void TestRobot::bodyTakesTheColourOfItsValue()
{
    QFETCH(double, scale);
    QFETCH(int, battery);
    QFETCH(QColor, body);

    Viewer scene;
    scene.setClock([] { return now; });
    const int batteries[] = {0, 50, 100};
    for (uint32_t n = 0; n < 3; ++n) {
        // At 30 apart the bodies stay clear of each other, so no ear turns red and the ear check
        // at the end holds in every row.
        Robot *robot = showRobot(scene, n, {100.0 + 30 * n, 100}, QColor(20, 40, 200));
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        robot->setCarried(protocol::Battery, batteries[n]);
    }
    scene.colouring.colourBy(protocol::Battery);
    // Finds the robot that carries this battery value: 0, 50 and 100 give x = 100, 130 and 160,
    // the places set in the loop above.
    const QPointF centre(100.0 + 30 * battery / 50, 100);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(background);
    // The robot in the middle of a view 400 pixels square, which shows the others too; the
    // legend stays in its top right corner, clear of the robot.
    const double half = 200 / scale;
    // The area shrinks as the scale grows, so it always fills the 400 pixels. At scale 3 it
    // reaches 66.7 to each side, still enough to hold a robot 60 away; were one out of view, the
    // automatic range could change and the expected colours with it.
    view.setSceneRect(QRectF(centre - QPointF(half, half), QSizeF(2 * half, 2 * half)));
    view.resize(400, 400);
    view.scale(scale, scale);
    const QImage image = view.viewport()->grab().toImage();
    const auto pixelAt = [&](QPointF local) {
        // The robot's position is the middle of the view, pixel (200, 200). At scale 3 the body
        // point (0, 10) is read at (200, 230).
        return image.pixelColor((QPointF(200, 200) + local * scale).toPoint());
    };
    QCOMPARE(pixelAt({0, 10}), body);
    // Ears keep their colour.
    QCOMPARE(pixelAt({-9, -4}), darkYellow);
}

// At a tenth of full size a body of 20 by 40 covers about 2 by 4 pixels, too few to probe parts by
// position. The test gathers all colours in the picture and asks only whether the expected ones
// occur unblended.
void TestRobot::tinyRobotsShowBodyAndEarColours()
{
    Viewer scene;
    showRobot(scene, 0, {1000, 1000}, QColor(20, 40, 200));
    showRobot(scene, 1, {1010, 1000}, QColor(200, 40, 20));
    showRobot(scene, 2, {3000, 1000}, QColor(20, 200, 40));
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setRenderHint(QPainter::Antialiasing, true);
    view.setBackgroundBrush(background);
    view.setSceneRect(0, 0, 4000, 2000);
    view.resize(400, 200);
    view.scale(0.1, 0.1);
    const QImage image = view.viewport()->grab().toImage();

    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y) & 0xffffff);
    }
    // Alpha is masked off on both sides, so the image's format does not affect the match.
    const auto shows = [&seen](const QColor &color) {
        return seen.contains(color.rgb() & 0xffffff);
    };
    // Bodies in their colours; red ears on the two that overlap, dark yellow on the lone one.
    QVERIFY(shows(QColor(20, 40, 200)));
    QVERIFY(shows(QColor(200, 40, 20)));
    QVERIFY(shows(QColor(20, 200, 40)));
    QVERIFY(shows(Qt::red));
    QVERIFY(shows(darkYellow));
}

// The robot stands in the middle of the view but hasData was never set, so the whole picture must
// equal plain background.
void TestRobot::drawsNothingBeforeFirstRecord()
{
    Viewer scene;
    Robot *robot = scene.robotAt(0);
    robot->setPos(50, 50);
    const QImage image = renderScene(scene, {0, 0, 100, 100});

    // Takes size and format from the grab, because images that differ in either compare as unequal
    // whatever their pixels.
    QImage blank(image.size(), image.format());
    blank.fill(background);
    QCOMPARE(image, blank);
}

void TestRobot::staleRobotParksThenVanishes()
{
    Viewer scene;
    scene.setClock([] { return now; });
    Robot *robot = showRobot(scene, 0, {50, 50}, Qt::blue);
    // One millisecond past the limit; recentRobotStaysShown covers an age of exactly 1000, which
    // still counts as recent.
    robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(now - 1001, Qt::UTC);

    // This frame both draws the robot a last time and parks it, so the position and hasData can
    // only be checked after it.
    const QImage lastSight = renderScene(scene, {0, 0, 100, 100});
    QCOMPARE(lastSight.pixelColor(50, 60), QColor(Qt::blue));
    QCOMPARE(robot->pos(), QPointF(-100, -100));
    QVERIFY(!robot->hasData);

    // The parking place (-100, -100) is pixel (50, 50) here, so (50, 60) would show the body if
    // the parked robot were still painted.
    const QImage parked = renderScene(scene, {-150, -150, 100, 100});
    QCOMPARE(parked.pixelColor(50, 60), background);
}

void TestRobot::recentRobotStaysShown_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::newRow("just now") << qint64(0);
    QTest::newRow("half a second") << qint64(500);
    QTest::newRow("exactly one second") << qint64(1000);
}

void TestRobot::recentRobotStaysShown()
{
    QFETCH(qint64, ageMs);
    Viewer scene;
    scene.setClock([] { return now; });
    Robot *robot = showRobot(scene, 0, {50, 50}, Qt::blue);
    robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(now - ageMs, Qt::UTC);

    const QImage image = renderScene(scene, {0, 0, 100, 100});
    QCOMPARE(image.pixelColor(50, 60), QColor(Qt::blue));
    QCOMPARE(robot->pos(), QPointF(50, 50));
    QVERIFY(robot->hasData);
}

// The components are kept as given, while QColor accepts only 0 to 255 and turns invalid at 300. A
// later call in range must make the colour valid again.
void TestRobot::setColorKeepsOutOfRangeComponents()
{
    Robot robot;
    robot.setColor(300, 20, 30);
    QCOMPARE(robot.red, 300);
    QCOMPARE(robot.green, 20);
    QCOMPARE(robot.blue, 30);
    QVERIFY(!robot.color.isValid());

    robot.setColor(1, 2, 3);
    QCOMPARE(robot.color, QColor(1, 2, 3));
}

void TestRobot::geometryMatchesFigure()
{
    Robot robot;
    QCOMPARE(robot.boundingRect(), QRectF(QPointF(-18.5, -22.5), QPointF(18.0, 38.0)));
    // The shape is the body alone, narrower than the bounding box: the outer ears, 14 from the
    // middle, lie outside it.
    QCOMPARE(robot.shape().boundingRect(), QRectF(-10, -20, 20, 40));
    QCOMPARE(robot.rotation(), 0.0);
    QVERIFY(robot.lastUpdate.isNull());
}

// qgraphicsitem_cast compares type numbers, not C++ classes, so Robot needs one of its own: it
// must be recognised, and a plain rectangle must not.
void TestRobot::castsFromGraphicsItem()
{
    Viewer scene;
    QGraphicsItem *item = scene.robotAt(0);
    QCOMPARE(qgraphicsitem_cast<Robot *>(item), scene.robots.first());
    QGraphicsRectItem other;
    QVERIFY(!qgraphicsitem_cast<Robot *>(static_cast<QGraphicsItem *>(&other)));
}

// Quarter turns are listed in both directions because Qt uses exact sines for some of them, where
// computed ones are off in the last bits. The far position would bring out a different order of
// rounding in the translation.
void TestRobot::placedAtIsTheItemsSceneTransform_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<qreal>("degrees");
    static const struct
    {
        const char *name;
        QPointF centre;
        qreal degrees;
    } poses[] = {
        {"unturned", {12.5, -7.25}, 0},
        {"quarter turns", {100, 200}, 90},
        {"a quarter turn back", {100, 200}, -90},
        {"three quarter turns", {100, 200}, 270},
        {"three quarter turns back", {100, 200}, -270},
        {"half turn", {-3, 4}, 180},
        {"half turn back", {-3, 4}, -180},
        {"backwards", {0.1, 0.2}, -135.5},
        {"odd angle", {4000.75, 2500.125}, 33.3},
        {"past a turn", {1, 1}, 725},
        {"far off", {1e12, -3e15}, 271.9},
    };
    for (const auto &pose : poses)
        QTest::newRow(pose.name) << pose.centre << pose.degrees;
}

void TestRobot::placedAtIsTheItemsSceneTransform()
{
    // Painting and collisions build a robot's transform themselves; it must be the item's
    // own to the bit, or cached figures and collision answers drift from what Qt shows.
    QFETCH(QPointF, centre);
    QFETCH(qreal, degrees);
    Viewer scene;
    Robot *robot = scene.robotAt(0);
    robot->moveTo(centre, degrees);
    const QTransform ours = Robot::placedAt(centre, degrees);
    const QTransform items = robot->sceneTransform();
    const qreal oursValues[] = {ours.m11(), ours.m12(), ours.m13(), ours.m21(), ours.m22(),
                                ours.m23(), ours.m31(), ours.m32(), ours.m33()};
    const qreal itemsValues[] = {items.m11(), items.m12(), items.m13(), items.m21(), items.m22(),
                                 items.m23(), items.m31(), items.m32(), items.m33()};
    // Compares bytes because QCOMPARE allows qreals a small difference and == takes 0.0 and -0.0
    // as equal. The message on failure is the index, from 0 for m11 to 8 for m33.
    for (size_t i = 0; i < std::size(oursValues); ++i)
        QVERIFY2(std::memcmp(&oursValues[i], &itemsValues[i], sizeof(qreal)) == 0,
                 qPrintable(QString::number(i)));
}

// standing() and turned() must agree with Qt's pos() and rotation() from the start and after each
// way of moving used here: moveTo, setPos and setRotation.
void TestRobot::keepsItsPoseAsTheItemHasIt()
{
    Viewer scene;
    Robot *robot = scene.robotAt(0);
    const auto same = [robot] {
        return robot->standing() == robot->pos() && robot->turned() == robot->rotation();
    };
    QVERIFY(same());
    robot->moveTo({3, 4}, 45);
    QVERIFY(same());
    robot->setPos(-7, 8.5);
    QVERIFY(same());
    robot->setRotation(-90);
    QVERIFY(same());
    robot->moveTo({-7, 8.5}, 10); // a turn on the spot
    QVERIFY(same());
}

QTEST_MAIN(TestRobot)
#include "tst_robot.moc"
