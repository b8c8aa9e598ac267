#include "app/mainwindow.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/newconnectiondialog.h"
#include "scene/viewer.h"
#include "support/modaldriver.h"
#include "support/peerfixture.h"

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
    return window.statusBar()
        ->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)
        .value(0);
}

Status statusOf(MainWindow &window)
{
    return {statusLine(window)->styleSheet(), statusLine(window)->text()};
}

QGraphicsView *viewOf(MainWindow &window)
{
    return window.findChild<QGraphicsView *>("graphicsView");
}

QAction *action(MainWindow &window, const char *name)
{
    return window.findChild<QAction *>(QLatin1String(name));
}

// Answers the next connection dialog: optional edits, then OK.
void acceptConnectionDialog(const QString &port, const QString &imageFile = QString(),
                            bool showImage = true)
{
    whenModalShows<NewConnectionDialog>([=](NewConnectionDialog *dialog) {
        if (!port.isNull())
            dialog->findChild<QLineEdit *>("lineEditPort")->setText(port);
        dialog->findChild<QLineEdit *>("lineEditImage")->setText(imageFile);
        if (!showImage)
            dialog->findChild<QAbstractButton *>("checkBox")->click();
        dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
}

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
    whenModalShows<QMessageBox>([&window, &seen](QMessageBox *box) {
        seen = {box->windowTitle(), box->text(), statusOf(window).text,
                int(box->standardButtons())};
        box->button(QMessageBox::Ok)->click();
    });
}

QString writeTile(const QTemporaryDir &dir)
{
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(10, 200, 10));
    const QString path = dir.filePath(QStringLiteral("tile.png"));
    tile.save(path);
    return path;
}

} // namespace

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
    QCOMPARE(menus, (QStringList{"Connect", "Tools", "Help"}));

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
    QVERIFY(dynamic_cast<Viewer *>(view->scene()));
    QVERIFY(view->renderHints() & QPainter::Antialiasing);
    QCOMPARE(view->dragMode(), QGraphicsView::ScrollHandDrag);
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
    QVERIFY(server.listen(QHostAddress::Any, 0));
    const QString port = QString::number(server.serverPort());

    MainWindow window;
    viewOf(window)->setBackgroundBrush(Qt::blue);
    acceptConnectionDialog(port);
    action(window, "actionToServer")->trigger();

    QCOMPARE(statusOf(window).style, green);
    QCOMPARE(statusOf(window).text,
             QStringLiteral("Connected to address [localhost] on port [%1].").arg(port));
    // Box checked with no image file: the background is cleared without a message.
    QCOMPARE(viewOf(window)->backgroundBrush().style(), Qt::NoBrush);

    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QTRY_COMPARE(peer->bytesAvailable(), qint64(44));
}

void TestMainWindow::refusedConnectionShowsBoxThenRedMessage()
{
    const quint16 closedPort = PeerFixture::closedPort();
    MainWindow window;
    SeenBox seen;
    acceptConnectionDialog(QString::number(closedPort));
    closeNextMessageBox(window, seen);
    action(window, "actionToServer")->trigger();

    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("Could not connect to server (timeout)!"));
    QCOMPARE(seen.buttons, int(QMessageBox::Ok));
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

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
