/*
 * Puts robot 3, filled with known values, into a main window of a given size and measures the
 * inspector dock as it is laid out on screen. Each test builds its own Inspected, which selects
 * the robot and opens the dock, and waits on ready() before it reads any geometry. Values are
 * judged by their text and by font measure, plots by their place in the scroll area's viewport.
 * The last test closes and reopens the dock by its view action, docked and then floating.
 */
#include "app/mainwindow.h"
#include "panels/detailsdock.h"
#include "panels/robotdetails.h"
#include "panels/sparkline.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "view/robotselection.h"

#include <QAction>
#include <QGraphicsView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// The main window at a size, the inspector opened by its action on a selected robot.
struct Inspected
{
    // The robot is filled before it is selected, and the dock is opened last, so the values are in
    // place when the inspector comes into view. The view and the dock are found by object name, so
    // graphicsView and inspectorDock must keep those names.
    explicit Inspected(QSize size)
    {
        window.resize(size);
        window.show();
        auto *view = window.findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
        scene = dynamic_cast<Viewer *>(view->scene());
        // A clock that stands still: the record's age reads the same however slow the machine.
        scene->setClock([] { return qint64(1'700'000'000'000); });
        Robot *robot = scene->robotAt(3);
        robot->setPos(120, 80);
        robot->x = 381.52f;
        robot->y = 237.9f;
        robot->heading = 4.686f;
        robot->setColor(200, 60, 30);
        robot->hasData = true;
        // Stamped with the scene's own stopped clock, the record has an age of exactly zero, which
        // the inspector must show as 0.0 s.
        robot->lastUpdate = QDateTime::fromMSecsSinceEpoch(scene->nowMs(), Qt::UTC);
        // At least four digits in each carried field, so the value labels have some width of text
        // to fit.
        for (int position = protocol::firstCarried; position < protocol::fieldCount; ++position)
            robot->setCarried(protocol::Field(position), 1000 + position);
        view->findChild<RobotSelection *>()->select(3);
        dock = window.findChild<DetailsDock *>(QStringLiteral("inspectorDock"));
        // The action toggles, so this opens the dock only because it starts hidden; ready() checks
        // that it did open.
        dock->toggleViewAction()->trigger();
    }

    bool ready() { return QTest::qWaitForWindowExposed(&window) && dock->isVisible(); }

    // Scene and dock below are found through this window and may be used only while it lives.
    MainWindow window;
    Viewer *scene = nullptr;
    DetailsDock *dock = nullptr;
};

// Whether the label's text fits the room it has, by its own font's measure: on one line, or
// wrapped between words where the label wraps.
bool fits(const QLabel *label)
{
    const QRect room = label->contentsRect();
    if (!label->wordWrap())
        return label->fontMetrics().horizontalAdvance(label->text()) <= room.width();
    // The text is laid out again in the room's width. A single word longer than the line makes the
    // result too wide, and too many lines make it too tall, so both sides are compared.
    const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap, label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

} // namespace

// The inspector at a glance: every value whole, the plots in view, no sideways scrolling.
class TestDetailsDock : public QObject
{
    Q_OBJECT

private slots:
    void valuesWholeWithoutScrollingSideways_data();
    void valuesWholeWithoutScrollingSideways();
    void plotsInViewAtTheUsualSize();
    void reopensAsTheUserLeftIt();
};

void TestDetailsDock::valuesWholeWithoutScrollingSideways_data()
{
    QTest::addColumn<QSize>("window");
    // The least share of the window's width the view keeps: half in the window as it starts.
    QTest::addColumn<double>("viewShare");
    // As pixels the view must keep at least 495 of 1100, 405 of 900 and 320 of 640.
    QTest::newRow("1100 x 700") << QSize(1100, 700) << 0.45;
    QTest::newRow("900 x 600") << QSize(900, 600) << 0.45;
    QTest::newRow("640 x 480, the window's own size") << QSize(640, 480) << 0.5;
}

void TestDetailsDock::valuesWholeWithoutScrollingSideways()
{
    QFETCH(QSize, window);
    QFETCH(double, viewShare);
    Inspected inspected(window);
    QVERIFY(inspected.ready());
    QApplication::processEvents();
    const RobotDetails *details = inspected.dock->details();
    // Retried until the inspector has caught up with the robot; the two plain compares after it
    // rely on that. 381.52 is shown with one decimal, and 4.686 rad is 268.49 degrees, shown as
    // 268.
    QTRY_COMPARE(details->valueText(QStringLiteral("Position")), QStringLiteral("381.5, 237.9"));
    QCOMPARE(details->valueText(QStringLiteral("Heading")), QStringLiteral("4.69 rad · 268°"));
    QCOMPARE(details->valueText(QStringLiteral("Last record")), QStringLiteral("0.0 s"));

    const QScrollArea *area = inspected.dock->scrollArea();
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // A scroll bar can also be hidden by policy while the content is cut off, so the widths are
    // compared as well.
    QVERIFY2(details->width() <= area->viewport()->width(),
             qPrintable(
                 QStringLiteral("%1 > %2").arg(details->width()).arg(area->viewport()->width())));
    for (const QLabel *label : details->findChildren<QLabel *>()) {
        QVERIFY2(fits(label),
                 qPrintable(QStringLiteral("\"%1\" is cut: %2 of %3 pixels")
                                .arg(label->text())
                                .arg(label->contentsRect().width())
                                .arg(label->fontMetrics().horizontalAdvance(label->text()))));
    }
    // The plain window here is the size fetched from the data row, not the member of inspected.
    QVERIFY2(inspected.window.centralWidget()->width() >= viewShare * window.width(),
             qPrintable(QString::number(inspected.window.centralWidget()->width())));
}

void TestDetailsDock::plotsInViewAtTheUsualSize()
{
    Inspected inspected(QSize(1100, 700));
    QVERIFY(inspected.ready());
    QApplication::processEvents();
    const QWidget *viewport = inspected.dock->scrollArea()->viewport();
    const QVector<Sparkline *> &plots = inspected.dock->details()->plots();
    // Checked before the loop, which would pass without testing anything if the list were empty.
    QCOMPARE(plots.size(), 5);
    for (const Sparkline *plot : plots) {
        // The plot's rectangle in the viewport's coordinates: a plot that is scrolled off or cut
        // at the bottom reaches outside the viewport's own rectangle, and contains() accepts only
        // a plot that is wholly inside.
        const QRect inViewport(plot->mapTo(viewport, QPoint()), plot->size());
        QVERIFY2(plot->height() >= 60, qPrintable(QString::number(plot->height())));
        QVERIFY2(viewport->rect().contains(inViewport), qPrintable(QStringLiteral("%1, %2 %3 x %4")
                                                                       .arg(inViewport.x())
                                                                       .arg(inViewport.y())
                                                                       .arg(inViewport.width())
                                                                       .arg(inViewport.height())));
    }
}

void TestDetailsDock::reopensAsTheUserLeftIt()
{
    Inspected inspected(QSize(1100, 700));
    QVERIFY(inspected.ready());
    const int opened = inspected.dock->width();
    // The new width must differ from the one the dock opened with, or reopening at a default width
    // would pass unnoticed.
    inspected.window.resizeDocks({inspected.dock}, {opened + 80}, Qt::Horizontal);
    QTRY_COMPARE(inspected.dock->width(), opened + 80);
    inspected.dock->toggleViewAction()->trigger();
    QTRY_VERIFY(!inspected.dock->isVisible());
    inspected.dock->toggleViewAction()->trigger();
    QTRY_VERIFY(inspected.dock->isVisible());
    QTRY_COMPARE(inspected.dock->width(), opened + 80);

    inspected.dock->setFloating(true);
    const QRect floated = inspected.dock->geometry();
    // Hidden and shown again with no events handled in between; the dock must still float, at the
    // same place and size.
    inspected.dock->toggleViewAction()->trigger();
    inspected.dock->toggleViewAction()->trigger();
    QTRY_VERIFY(inspected.dock->isVisible());
    QVERIFY(inspected.dock->isFloating());
    QCOMPARE(inspected.dock->geometry(), floated);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included below for the
// test to link.
QTEST_MAIN(TestDetailsDock)
#include "tst_detailsdock.moc"
