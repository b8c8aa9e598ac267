/*
 * Adds a save action to the view that writes the whole history kept, from its first to its last
 * moment, to a file chosen in a dialog. An empty history ends in a notice before any path is asked
 * for, and a failed write shows its error text.
 */
#include "view/capturesaver.h"

#include "history/historycapture.h"
#include "link/receivedatafromserver.h"
#include "view/picturesaver.h"
#include "view/viewaction.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QGraphicsView>
#include <QMessageBox>

CaptureSaver::CaptureSaver(QGraphicsView *view, const ReceiveDataFromServer *link)
    : QObject(view)
    , view(view)
    , link(link)
{
    connect(addViewAction(view, tr("Save capture…"),
                          {QKeySequence(QStringLiteral("Ctrl+Shift+S"))}),
            &QAction::triggered, this, &CaptureSaver::askAndSave);
}

void CaptureSaver::askAndSave()
{
    const RecordHistory &history = link->history;
    if (history.isEmpty()) {
        QMessageBox::information(view, tr("Save capture"), tr("No records have been kept yet."));
        return;
    }
    QString offered = PictureSaver::defaultPath(QDateTime::currentDateTime());
    // Swaps the four characters of the ending, as in a.png to a.capture. Searching from the end
    // leaves alone a .png earlier in the path, such as in a folder's name.
    offered.replace(offered.lastIndexOf(QLatin1String(".png")), 4, QStringLiteral(".capture"));
    const QString path = QFileDialog::getSaveFileName(view, tr("Save capture"), offered,
                                                      tr("Captures (*.capture);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveHistoryCapture(history, history.firstMs(), history.lastMs(), path, error))
        QMessageBox::critical(view, tr("Save capture"), error);
}
