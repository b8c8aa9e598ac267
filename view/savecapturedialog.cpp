/*
 * Collects a span and a file path and checks them before closing; writing the capture is left to
 * the caller, who reads choice. A refused choice leaves the dialog open with its entries intact.
 */
#include "view/savecapturedialog.h"

#include "ui_savecapturedialog.h"

#include <QFileDialog>
#include <QMessageBox>

SaveCaptureDialog::SaveCaptureDialog(double keptSeconds, double shownSeconds,
                                     const QString &offeredPath, QWidget *parent)
    : QDialog(parent)
    , form(std::make_unique<Ui::SaveCaptureDialog>())
{
    // Creates the widgets used below, and connects on_browseButton_clicked by its name, so
    // renaming the slot or the button breaks that link.
    form->setupUi(this);
    form->spanChooser->setKept(keptSeconds, shownSeconds);
    form->pathEdit->setText(offeredPath);
}

// Defined here because unique_ptr needs the complete form type to delete it.
SaveCaptureDialog::~SaveCaptureDialog() = default;

SaveCaptureDialog::Choice SaveCaptureDialog::choice() const
{
    const SpanChooser::Span span = form->spanChooser->span();
    return {span.fromSeconds, span.toSeconds, form->pathEdit->text().trimmed()};
}

void SaveCaptureDialog::accept()
{
    // Spaces alone count as no path, as choice trims it. A span of equal ends passes.
    const Choice chosen = choice();
    QString problem;
    if (chosen.path.isEmpty())
        problem = tr("Name the file to write.");
    else if (chosen.toSeconds < chosen.fromSeconds)
        problem = tr("The span ends before it begins.");
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, tr("Save capture"), problem);
        return;
    }
    QDialog::accept();
}

void SaveCaptureDialog::on_browseButton_clicked()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save capture"),
                                                      form->pathEdit->text(),
                                                      tr("Captures (*.capture *.vcap);;All files "
                                                         "(*)"));
    // Cancelling returns an empty path, and the one already entered stays.
    if (!path.isEmpty())
        form->pathEdit->setText(path);
}
