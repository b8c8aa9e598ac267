#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutDialog;
}

// The fixed note about the program, shown by Help > About.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private:
    std::unique_ptr<Ui::AboutDialog> form;
};
