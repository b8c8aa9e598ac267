#pragma once

#include "link/protocol.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class ColourByDialog;
}

// "Colour robots by…": a short list of the record's colour and the carried values, filtered as
// the user types; Return takes the first that fits.
class ColourByDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ColourByDialog(std::optional<protocol::Field> current, QWidget *parent = nullptr);
    ~ColourByDialog() override;

    // None for the record's own colour.
    std::optional<protocol::Field> choice() const;

public slots:
    void accept() override;

private slots:
    void on_filterEdit_textChanged(const QString &text);
    void on_choiceList_itemActivated();

private:
    std::unique_ptr<Ui::ColourByDialog> form;
};
