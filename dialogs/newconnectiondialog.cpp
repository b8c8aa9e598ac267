#include "dialogs/newconnectiondialog.h"

#include "ui_newconnectiondialog.h"

#include <QFileDialog>

NewConnectionDialog::NewConnectionDialog(QWidget *parent)
    : QDialog(parent)
    , form(std::make_unique<Ui::NewConnectionDialog>())
{
    form->setupUi(this);
}

NewConnectionDialog::~NewConnectionDialog() = default;

void NewConnectionDialog::on_toolButton_clicked()
{
    // Cancelling the chooser returns an empty path, which clears the field on purpose.
    form->lineEditImage->setText(
        QFileDialog::getOpenFileName(this, tr("Open File"), QString(), tr("Files (*.png)")));
}

void NewConnectionDialog::on_buttonBox_accepted()
{
    serverAddress = form->lineEditAddress->text();
    // Not a number, or outside the int range, gives 0; the int is kept bit for bit, so -1 is
    // 4294967295.
    serverPort = uint32_t(form->lineEditPort->text().toInt(nullptr, 10));
    imagePath = form->lineEditImage->text();
    imageShown = form->checkBox->isChecked();
}

void NewConnectionDialog::on_checkBox_clicked()
{
    const bool checked = form->checkBox->isChecked();
    form->lineEditImage->setDisabled(!checked);
    form->toolButton->setDisabled(!checked);
}
