#pragma once

#include "link/protocol.h"
#include "scene/bodycolouring.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class ColourByDialog;
}

// "Colour robots by…": a short list of the record's colour and the carried values, filtered as
// the user types; Return takes the first that fits. The range is the robots' own unless fixed.
class ColourByDialog : public QDialog
{
    Q_OBJECT

public:
    // Opens on what colours the robots now, and on the range they span where none is fixed.
    explicit ColourByDialog(std::optional<protocol::Field> current,
                            std::optional<BodyColouring::Range> fixed = std::nullopt,
                            BodyColouring::Range spanned = {}, QWidget *parent = nullptr);
    ~ColourByDialog() override;

    // None for the record's own colour.
    std::optional<protocol::Field> choice() const;
    // None: the range follows the robots shown. Its ends in order, whichever way they were typed.
    std::optional<BodyColouring::Range> fixedRange() const;

public slots:
    void accept() override;

private slots:
    void on_filterEdit_textChanged(const QString &text);
    void on_choiceList_itemActivated();

private:
    std::unique_ptr<Ui::ColourByDialog> form;
};
