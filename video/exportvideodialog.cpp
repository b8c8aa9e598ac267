/*
 * Shows the export form and hands back what was picked. The constructor fills the widgets from the
 * Context, choice() reads them into a Choice whenever it is called, and accept() checks such a
 * Choice before it lets the dialog close. The form's framing list, the Framing enum and the table
 * in choice() are tied together by position alone, so the three have to keep one order.
 */
#include "video/exportvideodialog.h"

#include "ui_exportvideodialog.h"
#include "view/spanchooser.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>

namespace {

enum Framing { ViewAsItIs, FitAll, FollowSelected };

// H.264 in 4:2:0 takes only even sides.
QSize even(QSize size)
{
    // Clearing the lowest bit rounds down, so 1281 becomes 1280; anything under 16, an empty size
    // included, becomes 16, the least that --size accepts.
    return QSize(std::max(16, size.width() & ~1), std::max(16, size.height() & ~1));
}

} // namespace

ExportVideoDialog::ExportVideoDialog(const Context &context, QWidget *parent)
    : QDialog(parent)
    , form(std::make_unique<Ui::ExportVideoDialog>())
    , context(context)
{
    form->setupUi(this);
    const QSize viewSize = even(context.viewSize);
    form->sizeBox
        ->addItem(tr("The view's size, %1 × %2").arg(viewSize.width()).arg(viewSize.height()),
                  viewSize);
    form->sizeBox->addItem(tr("1280 × 720"), QSize(1280, 720));
    form->sizeBox->addItem(tr("1920 × 1080"), QSize(1920, 1080));
    form->spanChooser->setKept(context.keptSeconds, context.shownSeconds);
    if (!context.hasSelection) {
        auto *model = qobject_cast<QStandardItemModel *>(form->framingBox->model());
        // Disabled, not removed, so that every entry keeps its position.
        model->item(FollowSelected)->setEnabled(false);
    }
    form->pathEdit->setText(context.offeredPath);
    if (context.picturesOnly) {
        form->pathLabel->setText(tr("&Folder:"));
        form->noteLabel->setText(tr("The ffmpeg program is not installed, so the frames are "
                                    "written as numbered PNG pictures into a new folder "
                                    "instead of a video."));
    } else {
        form->noteLabel->hide();
    }
}

// Defined here, where the Ui class is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
ExportVideoDialog::~ExportVideoDialog() = default;

// setupUi() connects this slot by its name, so renaming it or the button breaks the link without a
// compile error.
void ExportVideoDialog::on_browseButton_clicked()
{
    const QString path = context.picturesOnly
                             ? QFileDialog::getSaveFileName(this, tr("Export video"),
                                                            form->pathEdit->text(), QString(),
                                                            nullptr, QFileDialog::ShowDirsOnly)
                             : QFileDialog::getSaveFileName(this, tr("Export video"),
                                                            form->pathEdit->text(),
                                                            tr("MP4 videos (*.mp4)"));
    // An empty path means the user cancelled; the old text then stays.
    if (!path.isEmpty())
        form->pathEdit->setText(path);
}

ExportVideoDialog::Choice ExportVideoDialog::choice() const
{
    Choice choice;
    const SpanChooser::Span span = form->spanChooser->span();
    choice.fromSeconds = span.fromSeconds;
    choice.toSeconds = span.toSeconds;
    choice.framesPerSecond = form->rateSpin->value();
    choice.size = form->sizeBox->currentData().toSize();
    // Indexed by the framing list's position: 0 gives Area, 1 Fit and 2 Follow.
    static const ExportOptions::Framing framings[] = {ExportOptions::Framing::Area,
                                                      ExportOptions::Framing::Fit,
                                                      ExportOptions::Framing::Follow};
    choice.framing = framings[form->framingBox->currentIndex()];
    choice.clock = form->clockBox->isChecked();
    choice.path = form->pathEdit->text().trimmed();
    return choice;
}

void ExportVideoDialog::accept()
{
    const Choice chosen = choice();
    QString problem;
    // choice() trims the path, so blanks alone count as no name. At 30 frames per second the span
    // must last at least 1/30 s, about 0.033 s, which also refuses an end at or before the start.
    if (chosen.path.isEmpty())
        problem = tr("Name the file to write.");
    else if (chosen.toSeconds - chosen.fromSeconds < 1 / chosen.framesPerSecond)
        problem = tr("The span is shorter than a frame.");
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, tr("Export video"), problem);
        return;
    }
    QDialog::accept();
}
