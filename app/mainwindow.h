#pragma once

#include <QMainWindow>

#include <memory>

class QLabel;
class QString;
class ReceiveDataFromServer;

namespace Ui {
class MainWindow;
}

// The one window: menus, the robot view and the status line.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private slots:
    void on_actionToServer_triggered();
    void on_actionDisconnect_triggered();
    void on_actionFreeze_toggled(bool arg1);
    void on_actionAbout_triggered();

private:
    enum class StatusStyle { Normal, Alert };

    void showStatus(StatusStyle style, const QString &text);
    void showBackground(bool showImage, const QString &imageFile);
    static void showError(const QString &text);

    std::unique_ptr<Ui::MainWindow> form;
    // Released with the window; it holds the scene, its robots and the connection.
    std::unique_ptr<ReceiveDataFromServer> link;
    QLabel *statusLabel = nullptr;
};
