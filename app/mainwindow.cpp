/*
 * Turns the menu actions into calls on the link and the robot view, and tells the user how they
 * went. The constructor builds the form first, then the link whose scene the view shows, then the
 * status label, and last the behaviours, which need the view and the link to be joined already.
 * Connecting and disconnecting drive the link and the background picture, while freezing only
 * changes how the view repaints.
 */
#include "app/mainwindow.h"

#include "app/windowbehaviours.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/newconnectiondialog.h"
#include "link/receivedatafromserver.h"
#include "ui_mainwindow.h"
#include "view/robotview.h"

#include <QLabel>
#include <QMessageBox>
#include <QPixmap>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , form(std::make_unique<Ui::MainWindow>())
{
    // setupUi also connects the on_..._triggered and on_..._toggled slots by their names, so
    // renaming an action or a slot breaks the connection without a compile error.
    form->setupUi(this);
    link = std::make_unique<ReceiveDataFromServer>();
    configureRobotView(form->graphicsView, &link->scene);

    statusLabel = new QLabel;
    statusBar()->addWidget(statusLabel, 0);
    showStatus(StatusStyle::Normal,
               QStringLiteral("Application started - not connected to any server."));

    addWindowBehaviours(this, form->graphicsView, form->verticalLayout, link.get());
}

MainWindow::~MainWindow() = default;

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
    // The chain stops before load() when no picture is wanted or no file is named, so neither case
    // is reported as an error.
    if (showImage && !imageFile.isEmpty() && !pixmap.load(imageFile))
        showError(QStringLiteral("Could not load image!"));
    // A null pixmap makes a brush without pattern: the background is simply cleared.
    form->graphicsView->setBackgroundBrush(showImage ? QBrush(pixmap) : QBrush());
}

void MainWindow::on_actionToServer_triggered()
{
    NewConnectionDialog dialog(nullptr);
    // Leaving the dialog with Escape also counts as rejected; the present background and
    // connection then stay as they are.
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
        // The box blocks until the user closes it, so the status line turns red only afterwards.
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
        // The same mode configureRobotView chose, so unfreezing puts the view back as it started.
        form->graphicsView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        showStatus(StatusStyle::Normal, QStringLiteral("Viewport unfreezed."));
    }
}

void MainWindow::on_actionAbout_triggered()
{
    AboutDialog dialog(nullptr);
    dialog.exec();
}
