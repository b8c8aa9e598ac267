/*
 * Lists the record's own colour and the fields the colouring offers, and gives back the one picked
 * along with an optional fixed range. Each item carries its field as a number, so the choice does
 * not depend on the item's text or row. Typing hides items and moves the current one; accept()
 * refuses while there is none.
 */
#include "view/colourbydialog.h"

#include "scene/bodycolouring.h"
#include "ui_colourbydialog.h"

#include <algorithm>

namespace {

// Items hold the field they stand for; the record's colour holds this.
constexpr int recordColour = -1;

} // namespace

ColourByDialog::ColourByDialog(std::optional<protocol::Field> current,
                               std::optional<BodyColouring::Range> fixed,
                               BodyColouring::Range spanned, QWidget *parent)
    : QDialog(parent)
    , form(std::make_unique<Ui::ColourByDialog>())
{
    form->setupUi(this);
    auto *own = new QListWidgetItem(tr("record colour"), form->choiceList);
    own->setData(Qt::UserRole, recordColour);
    for (const protocol::Field field : BodyColouring::choices()) {
        auto *item = new QListWidgetItem(QString::fromUtf8(protocol::fields[field].name),
                                         form->choiceList);
        // Read back by choice(), which tells a field from the record's colour by this number
        // alone.
        item->setData(Qt::UserRole, int(field));
        if (current == field)
            form->choiceList->setCurrentItem(item);
    }
    if (!current)
        form->choiceList->setCurrentItem(own);
    form->fixedRangeBox->setChecked(fixed.has_value());
    // With no fixed range the boxes start from the one the robots span, as a starting point for
    // fixing it.
    const BodyColouring::Range range = fixed.value_or(spanned);
    form->fromSpin->setValue(range.low);
    form->toSpin->setValue(range.high);
    // Typing filters at once; Return takes the first that fits.
    setFocusProxy(form->filterEdit);
}

ColourByDialog::~ColourByDialog() = default;

std::optional<protocol::Field> ColourByDialog::choice() const
{
    // There must be a current item here; accept() does not close the dialog without one.
    const QListWidgetItem *item = form->choiceList->currentItem();
    const int field = item->data(Qt::UserRole).toInt();
    if (field == recordColour)
        return std::nullopt;
    return protocol::Field(field);
}

std::optional<BodyColouring::Range> ColourByDialog::fixedRange() const
{
    if (!form->fixedRangeBox->isChecked())
        return std::nullopt;
    const double from = form->fromSpin->value();
    const double to = form->toSpin->value();
    // Typed as 8 to 3, the range comes back as 3 to 8.
    return BodyColouring::Range{std::min(from, to), std::max(from, to)};
}

void ColourByDialog::accept()
{
    // Nothing fits what was typed: there is nothing to take.
    if (form->choiceList->currentItem())
        QDialog::accept();
}

void ColourByDialog::on_filterEdit_textChanged(const QString &text)
{
    QListWidgetItem *first = nullptr;
    for (int row = 0; row < form->choiceList->count(); ++row) {
        QListWidgetItem *item = form->choiceList->item(row);
        // Spaces around the text do not count. An empty filter fits every item, so clearing it
        // makes the first row current again.
        const bool fits = item->text().contains(text.trimmed(), Qt::CaseInsensitive);
        item->setHidden(!fits);
        if (fits && !first)
            first = item;
    }
    // When nothing fits, first is null: no item is current and accept() does nothing.
    form->choiceList->setCurrentItem(first);
}

// setupUi() connects this slot by its name, so renaming it or the list widget would break the link
// without a compile error.
void ColourByDialog::on_choiceList_itemActivated()
{
    accept();
}
