#include "app/mainwindow.h"

#include "dialogs/aboutdialog.h"
#include "dialogs/newconnectiondialog.h"
#include "link/receivedatafromserver.h"
#include "panels/detailsdock.h"
#include "panels/linkstatus.h"
#include "panels/livestatistics.h"
#include "panels/robotdetails.h"
#include "panels/swarmstatistics.h"
#include "panels/timelinebar.h"
#include "ui_mainwindow.h"
#include "video/videoexportcommand.h"
#include "view/arealimit.h"
#include "view/capturecommands.h"
#include "view/colourbycommand.h"
#include "view/historyplayer.h"
#include "view/measuretool.h"
#include "view/picturesaver.h"
#include "view/robotselection.h"
#include "view/robottooltip.h"
#include "view/robotview.h"
#include "view/shownarea.h"
#include "view/stalenesswatch.h"
#include "view/trailcommands.h"
#include "view/viewaction.h"
#include "view/viewguides.h"
#include "view/viewnavigator.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , form(std::make_unique<Ui::MainWindow>())
{
    form->setupUi(this);
    link = std::make_unique<ReceiveDataFromServer>();
    configureRobotView(form->graphicsView, &link->scene);

    statusLabel = new QLabel;
    statusBar()->addWidget(statusLabel, 0);
    showStatus(StatusStyle::Normal,
               QStringLiteral("Application started - not connected to any server."));

    addViewCommands();
    addPermanentStatus(new LiveStatistics(link.get(), form->graphicsView));
    addPermanentStatus(new LinkStatus(link.get()));
}

MainWindow::~MainWindow() = default;

void MainWindow::addViewCommands()
{
    // Everything beyond the menus lives on the view: its own actions, shortcuts and event
    // filters, all listed again in its context menu. The window handles no events itself.
    QGraphicsView *view = form->graphicsView;
    new ViewNavigator(view, &link->scene);
    new RobotTooltip(view);
    new StalenessWatch(view, &link->scene);
    new ShownArea(view, &link->scene);
    auto *selection = new RobotSelection(view, &link->scene);
    new TrailCommands(view, &link->scene, selection);
    new PictureSaver(view);
    auto *player = new HistoryPlayer(view, link.get());
    new CaptureCommands(view, link.get(), player);
    new VideoExportCommand(view, link.get(), selection);
    new ColourByCommand(view, &link->scene);
    new ViewGuides(view, &link->scene);
    new MeasureTool(view, &link->scene);
    new AreaLimit(view, &link->scene);
    form->verticalLayout->addWidget(new TimelineBar(player));

    // The inspector starts hidden, so the window starts as it always has.
    auto *inspector = new DetailsDock(&link->scene, selection, this);
    inspector->details()->setKept(&link->history);
    addDockWidget(Qt::RightDockWidgetArea, inspector);
    inspector->hide();
    QAction *toggle = inspector->toggleViewAction();
    toggle->setText(tr("Inspector"));
    addViewAction(view, toggle, {QKeySequence(QStringLiteral("Ctrl+I"))});
    addStatisticsDock();

    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    addPermanentStatus(selection->followStatus());
}

void MainWindow::addStatisticsDock()
{
    auto *dock = new QDockWidget(tr("Swarm statistics"), this);
    dock->setObjectName(QStringLiteral("statisticsDock"));
    dock->setWidget(new SwarmStatistics(&link->scene));
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    addViewAction(form->graphicsView, dock->toggleViewAction(),
                  {QKeySequence(QStringLiteral("Ctrl+H"))});
}

void MainWindow::addPermanentStatus(QLabel *label)
{
    // Squeezed rather than widening the window: it keeps its size with any message shown.
    label->setMinimumWidth(1);
    statusBar()->addPermanentWidget(label);
}

void MainWindow::showStatus(StatusStyle style, const QString &text)
{
    // Style first, then text, so the message never shows in the previous colour.
    statusLabel->setStyleSheet(style == StatusStyle::Normal
                                   ? QStringLiteral("QLabel {color : green}")
                                   : QStringLiteral("QLabel {color : red}"));
    statusLabel->setText(text);
}

void MainWindow::showError(const QString &text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), text);
}

void MainWindow::showBackground(bool showImage, const QString &imageFile)
{
    QPixmap pixmap;
    if (showImage && !imageFile.isEmpty() && !pixmap.load(imageFile))
        showError(QStringLiteral("Could not load image!"));
    // A null pixmap makes a brush without pattern: the background is simply cleared.
    form->graphicsView->setBackgroundBrush(showImage ? QBrush(pixmap) : QBrush());
}

void MainWindow::on_actionToServer_triggered()
{
    NewConnectionDialog dialog(nullptr);
    if (dialog.exec() == QDialog::Rejected)
        return;

    // An image that fails to load is reported, then the connection is still attempted.
    showBackground(dialog.showImage(), dialog.imageFile());
    if (link->connectToServer(dialog.address(), int(dialog.port()))) {
        showStatus(StatusStyle::Normal, QStringLiteral("Connected to address [") + dialog.address()
                                            + QStringLiteral("] on port [")
                                            + QString::number(dialog.port())
                                            + QStringLiteral("]."));
    } else {
        showError(QStringLiteral("Could not connect to server (timeout)!"));
        showStatus(StatusStyle::Alert,
                   QStringLiteral("Not connected to server - connection failed."));
    }
}

void MainWindow::on_actionDisconnect_triggered()
{
    link->disconnectFromServer();
    form->graphicsView->setBackgroundBrush(QBrush());
    showStatus(StatusStyle::Normal, QStringLiteral("Disconnected from server."));
}

void MainWindow::on_actionFreeze_toggled(bool arg1)
{
    if (arg1) {
        form->graphicsView->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
        showStatus(StatusStyle::Alert,
                   QStringLiteral("Viewport freezed! Press Ctrl+P to unfreeze."));
    } else {
        form->graphicsView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        showStatus(StatusStyle::Normal, QStringLiteral("Viewport unfreezed."));
    }
}

void MainWindow::on_actionAbout_triggered()
{
    AboutDialog dialog(nullptr);
    dialog.exec();
}
