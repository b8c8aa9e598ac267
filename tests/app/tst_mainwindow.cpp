/*
 * Drives a real MainWindow through its actions, shortcuts and dialogs, then reads back the status
 * line, the view and the message boxes that appeared. A test builds its window, arranges the
 * answers to the modals it expects, and then triggers the action. That order matters because a
 * modal runs its own event loop, so nothing after the trigger runs until it closes. Connections go
 * to a local listener or to a closed port. The last test sends records with extreme numbers to a
 * shown window and walks the drawing, inspection and saving paths with them.
 */
#include "app/mainwindow.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/newconnectiondialog.h"
#include "panels/robotdetails.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "support/mainwindowdriver.h"
#include "support/modaldriver.h"
#include "support/peerfixture.h"
#include "support/records.h"
#include "view/picturesaver.h"
#include "view/robotselection.h"

#include <QDialogButtonBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compared with the label's style sheet as plain text, so even a changed space in the window's own
// string fails the tests.
const QString green = QStringLiteral("QLabel {color : green}");
const QString red = QStringLiteral("QLabel {color : red}");

struct Status
{
    QString style;
    QString text;
};

// The status line: the label the window put into its status bar.
QLabel *statusLine(MainWindow &window)
{
    // Direct children only, so labels nested inside other status bar widgets are not picked up.
    // With several direct labels the first is taken; the callers need at least one.
    return window.statusBar()
        ->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)
        .value(0);
}

Status statusOf(MainWindow &window)
{
    return {statusLine(window)->styleSheet(), statusLine(window)->text()};
}

// What a message box showed, copied out because the box is closed before the test looks. If no box
// appears the defaults stay, and the comparisons of title and text fail.
struct SeenBox
{
    QString title;
    QString text;
    QString statusWhileOpen;
    int buttons = 0;
};

// Records and closes the next critical message box.
void closeNextMessageBox(MainWindow &window, SeenBox &seen)
{
    // Call this before the action that opens the box. The handler keeps references to the window
    // and to `seen`, so both must outlive the box.
    whenModalShows<QMessageBox>([&window, &seen](QMessageBox *box) {
        // Read before the click, while the box is still open: that tells a status set before the
        // box from one set after it. The buttons are flags, so they equal int(QMessageBox::Ok)
        // only when Ok stands alone.
        seen = {box->windowTitle(), box->text(), statusOf(window).text,
                int(box->standardButtons())};
        box->button(QMessageBox::Ok)->click();
    });
}

// The file goes when `dir` does, so the directory must live as long as the path is used. PNG is
// lossless, so the fill colour can be compared exactly after loading.
QString writeTile(const QTemporaryDir &dir)
{
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(10, 200, 10));
    const QString path = dir.filePath(QStringLiteral("tile.png"));
    tile.save(path);
    return path;
}

// A record in full, its numbers written to the last digit.
QByteArray exactRecord(int number, double x, double y, double heading, double carried)
{
    // All robots made here share the body colour 40, 120, 200, which the far-off test counts in
    // the picture.
    QVector<QByteArray> numbers{QByteArray::number(number), "40", "120", "200"};
    // Seventeen significant digits bring any double back unchanged. With the default six,
    // 16777217.5 would go out as 1.67772e+07 and arrive as 16777200.
    for (double value : {x, y, heading})
        numbers << QByteArray::number(value, 'g', 17);
    // Seven numbers are set by now; the rest of the record is filled with `carried`, so one
    // extreme value reaches all the remaining fields.
    while (numbers.size() < protocol::fieldCount)
        numbers << QByteArray::number(carried, 'g', 17);
    return records::fromNumbers(numbers);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot named with `_data` supplies the
// rows for its namesake. No window is shared between tests, so none depends on what an earlier one
// left behind.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startsWithMenusViewAndMessage();
    void viewShowsTheLinkScene();
    void freezeStopsAndResumesRepaints_data();
    void freezeStopsAndResumesRepaints();
    void connectReportsRealPortInGreen();
    void refusedConnectionShowsBoxThenRedMessage();
    void imageBackgroundStaysWhenConnectionFails();
    void unloadableImageIsReportedThenConnects();
    void cancelledDialogChangesNothing();
    void disconnectClearsBackgroundAndReports();
    void aboutShowsFreshDialogOnF1();
    void farOffRobotsOnEveryPath_data();
    void farOffRobotsOnEveryPath();
};

void TestMainWindow::startsWithMenusViewAndMessage()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("VelmoraViewer"));
    QCOMPARE(window.size(), QSize(640, 480));
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));

    QStringList menus;
    for (QAction *menu : window.menuBar()->actions())
        menus << menu->text();
    // Compares the whole list, so an added, missing or reordered menu fails.
    QCOMPARE(menus, (QStringList{"Connect", "Tools", "Help"}));

    // The `menu` column holds object names, not the titles checked above; `name` is likewise the
    // action's object name.
    static const struct
    {
        const char *name;
        const char *text;
        const char *shortcut;
        const char *menu;
    } entries[] = {
        {"actionToServer", "Connect to server", "Ctrl+N", "menuConnect"},
        {"actionDisconnect", "Disconnect", "Ctrl+X", "menuConnect"},
        {"actionFreeze", "Freeze", "Ctrl+P", "menuFreeze"},
        {"actionAbout", "About", "F1", "menuHelp"},
    };
    for (const auto &entry : entries) {
        QAction *a = action(window, entry.name);
        QCOMPARE(a->text(), QString::fromLatin1(entry.text));
        // Native text spells the modifier as "Ctrl" on Linux and Windows, while macOS uses
        // symbols, so the table fits the former.
        QCOMPARE(a->shortcut().toString(QKeySequence::NativeText),
                 QString::fromLatin1(entry.shortcut));
        QVERIFY(window.findChild<QMenu *>(QLatin1String(entry.menu))->actions().contains(a));
    }
    QCOMPARE(window.findChild<QMenu *>("menuConnect")->actions().first(),
             action(window, "actionToServer"));
    QVERIFY(action(window, "actionFreeze")->isCheckable());
    QVERIFY(!action(window, "actionFreeze")->isChecked());

    QCOMPARE(statusOf(window).style, green);
    QCOMPARE(statusOf(window).text,
             QStringLiteral("Application started - not connected to any server."));
}

void TestMainWindow::viewShowsTheLinkScene()
{
    MainWindow window;
    QGraphicsView *view = viewOf(window);
    // The cast gives null both for a scene of another type and for no scene at all, so this one
    // check covers both.
    QVERIFY(dynamic_cast<Viewer *>(view->scene()));
    QVERIFY(view->renderHints() & QPainter::Antialiasing);
    QCOMPARE(view->dragMode(), QGraphicsView::ScrollHandDrag);
    // An equality, unlike the test of a single render hint above: any further optimization flag
    // fails it.
    QCOMPARE(view->optimizationFlags(),
             QGraphicsView::OptimizationFlags(QGraphicsView::DontSavePainterState));
    QCOMPARE(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QCOMPARE(view->cacheMode(), QGraphicsView::CacheMode(QGraphicsView::CacheBackground));
    QCOMPARE(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
}

void TestMainWindow::freezeStopsAndResumesRepaints_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("menu action") << false;
    QTest::newRow("Ctrl+P") << true;
}

void TestMainWindow::freezeStopsAndResumesRepaints()
{
    QFETCH(bool, byKey);

    MainWindow window;
    window.show();
    // Qt delivers a window's shortcuts only while it is active, and activation comes
    // asynchronously, hence the wait. The menu row would pass without it.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto toggle = [&] {
        if (byKey)
            QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        else
            action(window, "actionFreeze")->trigger();
    };

    toggle();
    QVERIFY(action(window, "actionFreeze")->isChecked());
    // In this mode the view schedules no repaints of its own when the scene changes, which is what
    // frozen means here.
    QCOMPARE(viewOf(window)->viewportUpdateMode(), QGraphicsView::NoViewportUpdate);
    QCOMPARE(statusOf(window).style, red);
    QCOMPARE(statusOf(window).text, QStringLiteral("Viewport freezed! Press Ctrl+P to unfreeze."));

    toggle();
    QVERIFY(!action(window, "actionFreeze")->isChecked());
    QCOMPARE(viewOf(window)->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    QCOMPARE(statusOf(window).style, green);
    // The message from before the freeze does not come back.
    QCOMPARE(statusOf(window).text, QStringLiteral("Viewport unfreezed."));
}

void TestMainWindow::connectReportsRealPortInGreen()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, so the test cannot clash with a service already
    // running; the number is read back for the dialog.
    QVERIFY(server.listen(QHostAddress::Any, 0));
    const QString port = QString::number(server.serverPort());

    MainWindow window;
    // A fresh window might have no brush anyway; starting from blue makes the NoBrush check below
    // prove that connecting cleared it.
    viewOf(window)->setBackgroundBrush(Qt::blue);
    acceptConnectionDialog(port);
    action(window, "actionToServer")->trigger();

    // Checked without waiting, so the window has to settle the connection and its message before
    // trigger() returns.
    QCOMPARE(statusOf(window).style, green);
    QCOMPARE(statusOf(window).text,
             QStringLiteral("Connected to address [localhost] on port [%1].").arg(port));
    // Box checked with no image file: the background is cleared without a message.
    QCOMPARE(viewOf(window)->backgroundBrush().style(), Qt::NoBrush);

    // The kernel completes the handshake for a listening socket, so the window can report success
    // before the server object has taken the connection here.
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    // The bytes arrive some time after the connection, hence the retry. Nothing reads from the
    // peer, so the count stays at 44 once the whole greeting is in.
    QTRY_COMPARE(peer->bytesAvailable(), qint64(44));
}

void TestMainWindow::refusedConnectionShowsBoxThenRedMessage()
{
    const quint16 closedPort = PeerFixture::closedPort();
    MainWindow window;
    SeenBox seen;
    // Both answers are arranged ahead of the single trigger: the connection dialog comes first,
    // and the message box opens while that same trigger() is still running.
    acceptConnectionDialog(QString::number(closedPort));
    closeNextMessageBox(window, seen);
    action(window, "actionToServer")->trigger();

    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("Could not connect to server (timeout)!"));
    QCOMPARE(seen.buttons, int(QMessageBox::Ok));
    // The startup message still stands while the box is open, so the red one must be set only
    // after the box is closed.
    QCOMPARE(seen.statusWhileOpen,
             QStringLiteral("Application started - not connected to any server."));
    QCOMPARE(statusOf(window).style, red);
    QCOMPARE(statusOf(window).text, QStringLiteral("Not connected to server - connection failed."));
}

void TestMainWindow::imageBackgroundStaysWhenConnectionFails()
{
    QTemporaryDir dir;
    const QString tile = writeTile(dir);
    const quint16 closedPort = PeerFixture::closedPort();
    MainWindow window;
    SeenBox seen;
    acceptConnectionDialog(QString::number(closedPort), tile);
    closeNextMessageBox(window, seen);
    action(window, "actionToServer")->trigger();

    const QBrush background = viewOf(window)->backgroundBrush();
    // A brush has this style when it is made from a picture. The failed connection must not undo
    // the background set before it.
    QCOMPARE(background.style(), Qt::TexturePattern);
    QCOMPARE(background.texture().toImage().pixelColor(3, 3), QColor(10, 200, 10));
    QCOMPARE(statusOf(window).text, QStringLiteral("Not connected to server - connection failed."));
}

void TestMainWindow::unloadableImageIsReportedThenConnects()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::Any, 0));
    MainWindow window;
    SeenBox seen;
    acceptConnectionDialog(QString::number(server.serverPort()),
                           QStringLiteral("/no/such/picture.png"));
    closeNextMessageBox(window, seen);
    // One trigger covers both steps: the box about the picture is closed, then the connection goes
    // ahead to the listening server.
    action(window, "actionToServer")->trigger();

    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("Could not load image!"));
    QCOMPARE(viewOf(window)->backgroundBrush().style(), Qt::NoBrush);
    QCOMPARE(statusOf(window).style, green);
    QVERIFY(statusOf(window).text.startsWith(QStringLiteral("Connected to address [localhost]")));
}

void TestMainWindow::cancelledDialogChangesNothing()
{
    MainWindow window;
    viewOf(window)->setBackgroundBrush(Qt::blue);
    whenModalShows<NewConnectionDialog>([](NewConnectionDialog *dialog) { dialog->reject(); });
    action(window, "actionToServer")->trigger();

    QCOMPARE(viewOf(window)->backgroundBrush(), QBrush(Qt::blue));
    QCOMPARE(statusOf(window).text,
             QStringLiteral("Application started - not connected to any server."));
    QCOMPARE(statusOf(window).style, green);
}

void TestMainWindow::disconnectClearsBackgroundAndReports()
{
    MainWindow window;
    // Freezing first turns the status red and stops repaints, so the checks below can tell what
    // disconnecting changes from what it leaves alone. The window was never connected, and the
    // message is expected all the same.
    action(window, "actionFreeze")->trigger();
    viewOf(window)->setBackgroundBrush(Qt::blue);
    action(window, "actionDisconnect")->trigger();

    QCOMPARE(viewOf(window)->backgroundBrush().style(), Qt::NoBrush);
    QCOMPARE(statusOf(window).style, green);
    QCOMPARE(statusOf(window).text, QStringLiteral("Disconnected from server."));
    // Disconnecting does not unfreeze the view.
    QVERIFY(action(window, "actionFreeze")->isChecked());
    QCOMPARE(viewOf(window)->viewportUpdateMode(), QGraphicsView::NoViewportUpdate);
}

void TestMainWindow::aboutShowsFreshDialogOnF1()
{
    MainWindow window;
    window.show();

    // The second round shows that F1 still works after a dialog was closed. Title and size are
    // declared inside the loop, so it cannot pass on values left from the first.
    for (int run = 0; run < 2; ++run) {
        // A closed dialog leaves no window active offscreen; make the main window active again.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString title;
        QSize size;
        whenModalShows<AboutDialog>([&](AboutDialog *dialog) {
            title = dialog->windowTitle();
            size = dialog->size();
            dialog->findChild<QDialogButtonBox *>("buttonBox")
                ->button(QDialogButtonBox::Ok)
                ->click();
        });
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(title, QStringLiteral("About Simulator Velmora - Viewer"));
        QCOMPARE(size, QSize(400, 190));
    }
    QCOMPARE(statusOf(window).text,
             QStringLiteral("Application started - not connected to any server."));
}

void TestMainWindow::farOffRobotsOnEveryPath_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("carried");
    // The rows sit at the edges of number types. Float holds all whole numbers only up to
    // 16777216, so 16777217.5 is lost in one; int ends at -2147483648 and 2147483647, and the
    // "just past int" row lies one beyond either end. 3e38 is still finite as a float, whose
    // largest value is about 3.4e38.
    struct Row
    {
        const char *name;
        double x, y, heading, carried;
    };
    // Finite, as a simulator whose numbers run away sends them.
    static const Row rows[] = {
        {"at 1e30", 1e30, 1e30, 0.5, 7},
        {"at -1e30", -1e30, -1e30, -3e38, -1.8e31},
        {"at the ends of float", 3e38, -3e38, 3e38, 1.8e31},
        {"beyond float's whole numbers", 1e-30, 16777217.5, 1e-30, 0},
        {"just past int", -2147483649.0, 2147483648.0, 100, 2147483648.0},
        {"far on one axis, negative zero", 123456789, -0.0, -0.0, -2147483649.0},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.x << row.y << row.heading << row.carried;
}

void TestMainWindow::farOffRobotsOnEveryPath()
{
    // Two ordinary robots and a far-off one, through the cache and direct drawing, trails, the
    // ring, follow, the inspector, a tooltip, saving the picture, zoom and the shown area; then
    // Find and 1:1 bring an ordinary robot back to the middle. The sanitizer pass runs this too.
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, heading);
    QFETCH(double, carried);

    PeerFixture peer;
    QVERIFY(peer.listen());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QGraphicsView *view = viewOf(window);
    auto *scene = dynamic_cast<Viewer *>(view->scene());
    // Time stands still: no robot goes stale while the paths are walked.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    scene->setClock([now] { return now; });
    acceptConnectionDialog(QString::number(peer.port()));
    action(window, "actionToServer")->trigger();
    QVERIFY(peer.server.waitForNewConnection(5000));
    peer.peer = peer.server.nextPendingConnection();
    peer.send(exactRecord(0, 100, 100, 0, 1) + exactRecord(1, 140, 120, 1, 2)
              + exactRecord(2, x, y, heading, carried));
    // The size is tested first, so index 2 is not read before three robots exist.
    QTRY_VERIFY(scene->robots.size() == 3 && scene->robots[2]->hasData);

    // grab() paints the viewport at once, so the drawing code runs here even if the screen never
    // asks for a repaint.
    const auto frame = [view] { view->viewport()->grab(); };
    // Back from the connection dialog, the keys go to the view again.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_T, Qt::ShiftModifier);
    // Waits until the far-off robot has a trail to draw; otherwise the next frame could pass
    // without touching that path.
    QTRY_VERIFY_WITH_TIMEOUT(scene->trails.length(2) >= 2, 20000);
    QTest::keyClick(view, Qt::Key_9, Qt::ControlModifier);
    frame();
    // Fit shows every robot, the far-off one too, each at least a dot on the screen.
    const QRectF shownPart = QRectF(view->viewport()->rect()).adjusted(-1, -1, 1, 1);
    // The area is a pixel larger on each side to forgive rounding at the edge. The transform keeps
    // fractions, where mapFromScene() would round to whole pixels.
    for (const Robot *robot : qAsConst(scene->robots))
        QVERIFY(shownPart.contains(view->viewportTransform().map(robot->pos())));
    const QImage fitted = view->viewport()->grab().toImage();
    // Only pixels of exactly the records' colour count; edges blended by antialiasing do not. The
    // three robots share the colour, so this is a total for all of them.
    int bodyPixels = 0;
    for (int py = 0; py < fitted.height(); ++py) {
        for (int px = 0; px < fitted.width(); ++px)
            bodyPixels += QColor(fitted.pixel(px, py)) == QColor(40, 120, 200);
    }
    QVERIFY2(bodyPixels >= 8, qPrintable(QString::number(bodyPixels)));
    auto *selection = view->findChild<RobotSelection *>();
    // Picks the far-off robot, so that the follow key, the inspector and the tooltip below work
    // with its extreme numbers.
    QVERIFY(selection->find(2));
    QTest::keyClick(view, Qt::Key_F);
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    auto *details = window.findChild<RobotDetails *>();
    QTRY_VERIFY(details->isVisible());
    details->refresh();
    frame();
    const QPoint middle = view->viewport()->rect().center();
    // Sent straight to the viewport, which skips the hover delay. The point is the middle of the
    // view, where a followed robot belongs.
    QHelpEvent help(QEvent::ToolTip, middle, view->viewport()->mapToGlobal(middle));
    QApplication::sendEvent(view->viewport(), &help);
    QTemporaryDir dir;
    // An empty result means the picture was saved; anything else fails the comparison and is
    // printed with it.
    QCOMPARE(view->findChild<PictureSaver *>()->save(dir.filePath(QStringLiteral("far.png"))),
             QString());
    // A frame is drawn after each step, so the zoom levels in between are painted too, not just
    // the last.
    for (const auto key : {Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Minus}) {
        QTest::keyClick(view, key, Qt::ControlModifier);
        frame();
    }
    QTest::keyClick(view, Qt::Key_T);
    frame();

    // Back to the ordinary robots: Find robot 0, then 1:1.
    QVERIFY(selection->find(0));
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    frame();
    // m11 is the horizontal scale: one scene unit per pixel, however far out the fit had zoomed.
    QCOMPARE(view->transform().m11(), 1.0);
    const QPoint robot = view->mapFromScene(scene->robots[0]->pos());
    // Allows for rounding to whole pixels: an offset of (1, 1) adds up to 2 and passes, (2, 1)
    // adds up to 3 and fails.
    QVERIFY2((robot - middle).manhattanLength() <= 2,
             qPrintable(QStringLiteral("robot 0 at %1, %2").arg(robot.x()).arg(robot.y())));
}

// Creates a QApplication, which widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
