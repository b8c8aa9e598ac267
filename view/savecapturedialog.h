#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class SaveCaptureDialog;
}

// "Save capture…": which stretch of the history, to which file.
class SaveCaptureDialog : public QDialog
{
    Q_OBJECT

public:
    // Seconds are counted from the oldest moment kept.
    struct Choice
    {
        double fromSeconds = 0;
        double toSeconds = 0;
        QString path;
    };

    SaveCaptureDialog(double keptSeconds, double shownSeconds, const QString &offeredPath,
                      QWidget *parent = nullptr);
    ~SaveCaptureDialog() override;

    Choice choice() const;

public slots:
    void accept() override;

private slots:
    void on_browseButton_clicked();

private:
    std::unique_ptr<Ui::SaveCaptureDialog> form;
};
