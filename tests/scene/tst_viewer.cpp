#include "scene/hugepages.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "support/fromorigin.h"

#include <QFile>
#include <QGraphicsView>
#include <QPainter>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Robots with a record that stays fresh while the scene's clock stands at `now`.
void show(Robot *robot, QPointF at, QColor colour, qint64 now)
{
    robot->setColor(colour.red(), colour.green(), colour.blue());
    robot->setPos(at);
    robot->hasData = true;
    robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
}

// A plain view of the scene's part from the origin, 200 x 200, nothing of the main window's.
struct PlainView
{
    explicit PlainView(Viewer *scene)
        : view(scene)
    {
        showFromOrigin(view, QSizeF(200, 200));
    }

    // As a screen of that device pixel ratio shows it, in its device pixels.
    QImage picture(double ratio)
    {
        QPixmap pixmap(QSize(200, 200) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        view.viewport()->render(&pixmap);
        return pixmap.toImage();
    }

    QGraphicsView view;
};

QImage rendered(Viewer &scene, double ratio)
{
    QImage image(QSize(200, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200));
    return image;
}

// The robots among the scene's items.
int robotItemsIn(const QGraphicsScene &scene)
{
    const QList<QGraphicsItem *> items = scene.items();
    return int(std::count_if(items.cbegin(), items.cend(), [](const QGraphicsItem *item) {
        return qgraphicsitem_cast<const Robot *>(item) != nullptr;
    }));
}

// An item that counts its own destruction, to prove the scene deletes each item once.
struct CountedItem : QGraphicsRectItem
{
    explicit CountedItem(int *deletions)
        : deletions(deletions)
    {}
    ~CountedItem() override { ++*deletions; }
    int *deletions;
};

} // namespace

class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    void fillsGapsUpToNumber_data();
    void fillsGapsUpToNumber();
    void returnsSameItemForKnownNumber();
    void lowerNumberCreatesNothing();
    void destructorDeletesEachItemOnce();
    void packsItsRobotsIntoHugePages();
    void showsRobotsInAnyViewAndRender_data();
    void showsRobotsInAnyViewAndRender();
    void paintsOnlyTheRobotsNearTheView();
    void placesFiguresWhereTheirOwnTransformsDo_data();
    void placesFiguresWhereTheirOwnTransformsDo();
    void drawsItselfAsRenderDoes_data();
    void drawsItselfAsRenderDoes();
    void shownAreaHoldsTheShownFiguresOnly();
};

void TestViewer::fillsGapsUpToNumber_data()
{
    QTest::addColumn<uint>("number");
    QTest::newRow("zero") << 0u;
    QTest::newRow("three") << 3u;
    QTest::newRow("highest allowed") << uint(Viewer::maxRobots - 1);
}

void TestViewer::fillsGapsUpToNumber()
{
    QFETCH(uint, number);

    Viewer scene;
    Robot *robot = scene.robotAt(number);

    QCOMPARE(scene.robots.size(), int(number) + 1);
    QCOMPARE(robotItemsIn(scene), int(number) + 1);
    QCOMPARE(robot, scene.robots.last());
    for (int i = 0; i < scene.robots.size(); ++i) {
        const Robot *r = scene.robots[i];
        QCOMPARE(r->id, uint32_t(i));
        QVERIFY(!r->hasData);
        QCOMPARE(r->scene(), &scene);
        QCOMPARE(r->pos(), QPointF(0, 0));
        QCOMPARE(r->scenePos(), QPointF(0, 0));
        // A paint visits every top-level item of the scene; above each robot stands a hidden
        // one, where the visit stops.
        QVERIFY(r->topLevelItem() != r);
        QVERIFY(!r->topLevelItem()->isVisible());
    }
}

void TestViewer::returnsSameItemForKnownNumber()
{
    Viewer scene;
    Robot *first = scene.robotAt(3);
    QCOMPARE(scene.robotAt(3), first);
    QCOMPARE(scene.robotAt(3), first);
    QCOMPARE(scene.robots.size(), 4);
}

void TestViewer::lowerNumberCreatesNothing()
{
    Viewer scene;
    scene.robotAt(5);
    Robot *two = scene.robots[2];
    QCOMPARE(scene.robotAt(2), two);
    QCOMPARE(scene.robots.size(), 6);
    QCOMPARE(robotItemsIn(scene), 6);
}

void TestViewer::destructorDeletesEachItemOnce()
{
    int deletions = 0;
    {
        Viewer scene;
        scene.robotAt(9);
        scene.addItem(new CountedItem(&deletions));
        scene.addItem(new CountedItem(&deletions));
    }
    // A second deletion of any robot would crash here or under the sanitizers.
    QCOMPARE(deletions, 2);
}

#ifdef Q_OS_LINUX
namespace {

// Kilobytes of huge pages in the mapping that holds `address`, as the kernel tells it; -1 when
// it does not.
qint64 hugePageKiBAround(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const auto at = quintptr(address);
    bool inside = false;
    // Read whole: the kernel's files tell no size, so that atEnd() holds from the start.
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // A mapping begins with its range, "start-end perms ...".
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        bool startRead = false;
        bool endRead = false;
        const quintptr start = range.size() == 2 ? range[0].toULongLong(&startRead, 16) : 0;
        const quintptr end = range.size() == 2 ? range[1].toULongLong(&endRead, 16) : 0;
        if (startRead && endRead)
            inside = start <= at && at < end;
        else if (inside && line.startsWith("AnonHugePages:"))
            return line.mid(14).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Whether the kernel gives huge pages now to a run of memory asked for as the scene asks.
bool hugePagesToBeHad()
{
    constexpr size_t huge = 2 << 20;
    void *const mapped = ::mmap(nullptr, 3 * huge, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto *const aligned = reinterpret_cast<char *>((quintptr(mapped) + huge - 1) & ~(huge - 1));
    std::fill(aligned, aligned + huge, char(1));
    const bool given = backWithHugePages(quintptr(aligned), quintptr(aligned) + huge)
                       && hugePageKiBAround(aligned) >= qint64(huge / 1024);
    ::munmap(mapped, 3 * huge);
    return given;
}

} // namespace
#endif

void TestViewer::packsItsRobotsIntoHugePages()
{
#ifdef Q_OS_LINUX
    // Every record writes its robot and Qt's data of it, and Qt resets its state of every robot
    // after each round of moves: in small pages, a swarm at the cap cost a frame milliseconds
    // in missed page addresses alone.
    Viewer scene;
    scene.robotAt(Viewer::maxRobots - 1);
    if (!hugePagesToBeHad())
        QSKIP("The kernel gives no huge pages here now");
    const auto spanKiB = [&scene](const auto &partOf) {
        const auto [first, last] = std::minmax_element(scene.robots.cbegin(), scene.robots.cend(),
                                                       [&partOf](const Robot *a, const Robot *b) {
                                                           return partOf(a) < partOf(b);
                                                       });
        return qint64(partOf(*last) - partOf(*first)) / 1024;
    };
    const auto robotAt = [](const Robot *robot) { return quintptr(robot); };
    const auto itemDataAt = [](const Robot *robot) { return quintptr(robot->itemDataAt()); };
    const Robot *middle = scene.robots[scene.robots.size() / 2];
    QVERIFY2(hugePageKiBAround(middle) >= spanKiB(robotAt) / 2,
             qPrintable(QStringLiteral("%1 KiB of huge pages around robots spread over %2 KiB")
                            .arg(hugePageKiBAround(middle))
                            .arg(spanKiB(robotAt))));
    QVERIFY2(hugePageKiBAround(middle->itemDataAt()) >= spanKiB(itemDataAt) / 2,
             qPrintable(QStringLiteral("%1 KiB of huge pages around item data over %2 KiB")
                            .arg(hugePageKiBAround(middle->itemDataAt()))
                            .arg(spanKiB(itemDataAt))));
#else
    QSKIP("Huge pages are asked of Linux only");
#endif
}

void TestViewer::showsRobotsInAnyViewAndRender_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("throughView");
    for (double ratio : {1.0, 2.0}) {
        QTest::addRow("plain view, ratio %g", ratio) << ratio << true;
        QTest::addRow("scene render, ratio %g", ratio) << ratio << false;
    }
}

void TestViewer::showsRobotsInAnyViewAndRender()
{
    // The scene draws its robots itself: whatever shows it shows them, in their places.
    QFETCH(double, ratio);
    QFETCH(bool, throughView);
    static constexpr qint64 now = 1000000;
    Viewer scene;
    scene.setClock([] { return now; });
    const QPointF places[] = {{50, 50}, {150, 80}, {100, 150}};
    const QColor colours[] = {QColor(200, 30, 40), QColor(30, 160, 60), QColor(40, 60, 210)};
    for (int i = 0; i < 3; ++i)
        show(scene.robotAt(uint32_t(i)), places[i], colours[i], now);
    PlainView plain(&scene);
    const QImage picture = throughView ? plain.picture(ratio) : rendered(scene, ratio);
    QCOMPARE(picture.size(), QSize(200, 200) * ratio);
    for (int i = 0; i < 3; ++i) {
        // Inside the body, below the eyes: the robot's colour.
        const QPoint body = ((places[i] + QPointF(0, 8)) * ratio).toPoint();
        QCOMPARE(QColor(picture.pixel(body)), colours[i]);
    }
    QCOMPARE(QColor(picture.pixel(QPoint(10, 190) * ratio)), QColor(Qt::white));
}

void TestViewer::paintsOnlyTheRobotsNearTheView()
{
    // A robot notices it is stale when it is painted: in a swarm gone stale, those that parked
    // are those the frame painted. Only the ones near the view do.
    qint64 now = 1000000;
    Viewer scene;
    scene.setClock([&now] { return now; });
    constexpr int side = 100, spacing = 50;
    scene.robotAt(side * side - 1);
    for (Robot *robot : qAsConst(scene.robots))
        show(robot, QPointF(robot->id % side, robot->id / side) * spacing, Qt::gray, now);
    now += 5000;
    PlainView plain(&scene);
    plain.picture(1);
    int parked = 0;
    for (const Robot *robot : qAsConst(scene.robots)) {
        const QPointF at = QPointF(robot->id % side, robot->id / side) * spacing;
        const bool inView = QRectF(0, 0, 200, 200).contains(at);
        const bool nearView = QRectF(-50, -50, 300, 300).contains(at);
        if (inView)
            QVERIFY2(!robot->hasData, "a robot in view was not painted");
        if (!nearView)
            QVERIFY2(robot->hasData, "a robot far from the view was painted");
        parked += !robot->hasData;
    }
    QVERIFY(parked >= 16 && parked <= 36);
}

void TestViewer::placesFiguresWhereTheirOwnTransformsDo_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("ratio");
    static const struct
    {
        const char *name;
        double scale;
        double ratio;
    } views[] = {{"1:1", 1, 1},
                 {"zoomed out", 0.37, 1},
                 {"zoomed in", 1.6, 1},
                 {"screen at 150 %", 0.8, 1.5},
                 {"screen at 200 %, zoomed out", 0.45, 2}};
    for (const auto &view : views)
        QTest::newRow(view.name) << view.scale << view.ratio;
}

void TestViewer::placesFiguresWhereTheirOwnTransformsDo()
{
    // A view that only scales and moves places the figures of a frame without building each
    // one's transform: they must land, turned, exactly as painting each through its own
    // transform puts them, whatever their heading (beyond a turn, below zero).
    QFETCH(double, scale);
    QFETCH(double, ratio);
    static constexpr qint64 now = 1000000;
    static const qreal headings[] = {0, 17.3, 89.6, 180, 271.8, 359.7, -30.2, -725.3, 1000.4};
    Viewer scene;
    scene.setClock([] { return now; });
    // However slow the machine, every figure from its own images: no stand-ins in either frame.
    scene.figures.setBuildBudgetMs(std::numeric_limits<int>::max());
    for (int i = 0; i < int(std::size(headings)); ++i) {
        Robot *robot = scene.robotAt(uint32_t(i));
        show(robot, QPointF(40.3 + 60 * (i % 3), 45.6 + 70 * (i / 3)),
             QColor::fromHsv(i * 40, 200, 220), now);
        robot->setRotation(headings[i]);
    }
    const QSizeF area(200, 220);
    const auto canvas = [&] {
        QImage image((area * scale * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        return image;
    };

    QImage throughScene = canvas();
    {
        QPainter painter(&throughScene);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(), area * scale), QRectF(QPointF(), area));
    }
    QImage oneByOne = canvas();
    {
        QPainter painter(&oneByOne);
        painter.setRenderHint(QPainter::Antialiasing);
        // Clipped as render clips, so that both blend their figures by the same route (through
        // the cache's layer) and differ, if at all, in their places alone.
        painter.setClipRect(QRectF(QPointF(), area * scale));
        const QTransform view = QTransform::fromScale(scale, scale);
        for (Robot *robot : qAsConst(scene.robots)) {
            painter.setWorldTransform(Robot::placedAt(robot->pos(), robot->rotation()) * view);
            robot->paint(&painter, nullptr, nullptr);
        }
        scene.figures.flush(&painter);
    }
    QCOMPARE(throughScene, oneByOne);
}

void TestViewer::drawsItselfAsRenderDoes_data()
{
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<QRectF>("source");
    QTest::newRow("the whole, one to one") << QRectF(0, 0, 200, 150) << QRectF(0, 0, 200, 150);
    QTest::newRow("off the corner, stretched")
        << QRectF(13.5, 7, 160, 130) << QRectF(-20, 10, 240, 120);
    QTest::newRow("a part, magnified") << QRectF(0, 0, 200, 150) << QRectF(50, 40, 40, 30);
}

void TestViewer::drawsItselfAsRenderDoes()
{
    QFETCH(QRectF, target);
    QFETCH(QRectF, source);
    Viewer scene;
    static constexpr qint64 now = 1000000;
    scene.setClock([] { return now; });
    scene.setBackgroundBrush(QColor(230, 240, 250));
    for (uint32_t n = 0; n < 6; ++n) {
        Robot *robot = scene.robotAt(n);
        show(robot, QPointF(30 + 35 * n, 40 + 15 * (n % 3)), QColor::fromHsv(int(n) * 50, 200, 200),
             now);
        robot->setRotation(25.0 * n);
    }
    const auto mark = [](QColor colour, QRectF at) {
        return [colour, at](QPainter *painter, const QRectF &) { painter->fillRect(at, colour); };
    };
    scene.underlays.push_back(mark(QColor(0, 200, 0, 90), QRectF(20, 20, 120, 60)));
    scene.overlays.push_back(mark(QColor(200, 0, 0, 120), QRectF(60, 30, 20, 80)));
    const auto drawn = [&](const std::function<void(QPainter &)> &draw) {
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        return image;
    };
    const QImage byRender = drawn(
        [&](QPainter &painter) { scene.render(&painter, target, source, Qt::IgnoreAspectRatio); });
    const QImage byItself = drawn(
        [&](QPainter &painter) { scene.renderOwnDrawing(&painter, target, source); });
    QCOMPARE(byItself, byRender);
}

void TestViewer::shownAreaHoldsTheShownFiguresOnly()
{
    // Turned every way, far apart and some stale: the area is the shown figures' boxes, and a
    // walk over the swarm asks the clock once, not once a robot.
    static constexpr qint64 now = 1000000;
    Viewer scene;
    int clockReads = 0;
    scene.setClock([&clockReads] {
        ++clockReads;
        return now;
    });
    const struct
    {
        QPointF at;
        qreal degrees;
        bool fresh;
    } robots[] = {
        {{-300, 40}, 90, true}, {{500, -70}, 33.5, true}, {{120, 900}, -170, true},
        {{40, 40}, 270, true},  {{-5000, 0}, 10, false},  {{0, 8000}, 0, false},
    };
    QRectF expected;
    std::vector<uint32_t> freshNumbers;
    for (uint32_t n = 0; n < std::size(robots); ++n) {
        Robot *robot = scene.robotAt(n);
        show(robot, robots[n].at, Qt::gray, robots[n].fresh ? now : now - 5000);
        robot->setRotation(robots[n].degrees);
        if (robots[n].fresh) {
            expected |= robot->sceneBoundingRect();
            freshNumbers.push_back(n);
        }
    }
    clockReads = 0;
    std::vector<uint32_t> visited;
    scene.forEachShown([&visited](const Robot &robot) { visited.push_back(robot.id); });
    QCOMPARE(visited, freshNumbers);
    QCOMPARE(clockReads, 1);
    const QRectF area = scene.shownArea();
    const double slack = 1e-9;
    QVERIFY2(area.adjusted(-slack, -slack, slack, slack).contains(expected)
                 && expected.adjusted(-slack, -slack, slack, slack).contains(area),
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                            .arg(area.left())
                            .arg(area.top())
                            .arg(area.right())
                            .arg(area.bottom())));
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
