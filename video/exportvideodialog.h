#pragma once

#include "video/exportoptions.h"

#include <QDialog>
#include <QSize>
#include <QString>

#include <memory>

namespace Ui {
class ExportVideoDialog;
}

// "Export video…": which stretch of the history, at what rate and size, framed how, to which
// file. Offers a folder of pictures where no video encoder is installed, and says why.
class ExportVideoDialog : public QDialog
{
    Q_OBJECT

public:
    // What the dialog is asked about: seconds are counted from the oldest moment kept.
    struct Context
    {
        double keptSeconds = 0;
        double shownSeconds = 0;
        QSize viewSize;
        bool hasSelection = false;
        bool picturesOnly = false;
        QString offeredPath;
    };
    // What the user chose; seconds as in the context.
    struct Choice
    {
        double fromSeconds = 0;
        double toSeconds = 0;
        double framesPerSecond = 30;
        QSize size;
        ExportOptions::Framing framing = ExportOptions::Framing::Area;
        bool clock = false;
        QString path;
    };

    ExportVideoDialog(const Context &context, QWidget *parent = nullptr);
    ~ExportVideoDialog() override;

    Choice choice() const;

public slots:
    void accept() override;

private slots:
    void on_browseButton_clicked();

private:
    std::unique_ptr<Ui::ExportVideoDialog> form;
    Context context;
};
