/*
 * Copies the form's fields into plain members when the button box is accepted; the getters read
 * those copies, not the widgets.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class NewConnectionDialog;
}

// Asks where to connect and which background image to show. Values are stored on OK.
class NewConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewConnectionDialog(QWidget *parent = nullptr);
    ~NewConnectionDialog() override;

    const QString &address() const { return serverAddress; }
    uint32_t port() const { return serverPort; }
    const QString &imageFile() const { return imagePath; }
    bool showImage() const { return imageShown; }

private slots:
    // Connected by name in setupUi, so renaming a slot or its widget breaks the link without a
    // compile error.
    void on_toolButton_clicked();
    void on_buttonBox_accepted();
    void on_checkBox_clicked();

private:
    std::unique_ptr<Ui::NewConnectionDialog> form;
    QString serverAddress;
    // Not limited to 65535: callers must check the range.
    uint32_t serverPort = 0;
    QString imagePath;
    bool imageShown = false;
};
