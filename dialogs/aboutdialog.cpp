/*
 * Builds the dialog from its generated form, whose complete type the destructor needs here.
 */
#include "dialogs/aboutdialog.h"

#include "ui_aboutdialog.h"

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , form(std::make_unique<Ui::AboutDialog>())
{
    form->setupUi(this);
}

AboutDialog::~AboutDialog() = default;
