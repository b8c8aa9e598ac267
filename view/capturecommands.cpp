/*
 * Adds two actions to the view: one writes a chosen span of the link's history to a capture file,
 * the other loads such a file and plays it. Saving lets a dialog settle span and path before
 * anything is written. Opening asks for a path and passes it to open(), which works without a file
 * dialog too. Both actions show a failure in a message box, with the text they were given.
 */
#include "view/capturecommands.h"

#include "history/historycapture.h"
#include "link/receivedatafromserver.h"
#include "view/historyplayer.h"
#include "view/picturesaver.h"
#include "view/savecapturedialog.h"
#include "view/spanchooser.h"
#include "view/viewaction.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QMessageBox>

namespace {

// Only marked for translation here; tr() looks it up when the dialog opens. The context has to
// stay the class name, or that lookup would not find it.
const char *const captureFilter = QT_TRANSLATE_NOOP("CaptureCommands",
                                                    "Captures (*.capture *.vcap);;All files (*)");

} // namespace

CaptureCommands::CaptureCommands(QGraphicsView *view, ReceiveDataFromServer *link,
                                 HistoryPlayer *player)
    : QObject(view)
    , view(view)
    , link(link)
    , player(player)
{
    connect(addViewAction(view, tr("Save capture…"),
                          {QKeySequence(QStringLiteral("Ctrl+Shift+S"))}),
            &QAction::triggered, this, &CaptureCommands::askAndSave);
    connect(addViewAction(view, tr("Open capture…"), {QKeySequence(QStringLiteral("Ctrl+O"))}),
            &QAction::triggered, this, &CaptureCommands::askAndOpen);
}

void CaptureCommands::askAndSave()
{
    const RecordHistory &history = link->history;
    if (history.isEmpty()) {
        QMessageBox::information(view, tr("Save capture"), tr("No records have been kept yet."));
        return;
    }
    // Just the folder and base name of the picture's default path are used, so a.png is offered as
    // a.capture.
    const QFileInfo picture(PictureSaver::defaultPath(QDateTime::currentDateTime()));
    const QString offered = picture.dir().filePath(picture.completeBaseName()
                                                   + QStringLiteral(".capture"));
    const SpanChooser::Kept kept = SpanChooser::keptBy(*link);
    SaveCaptureDialog dialog(kept.keptSeconds, kept.shownSeconds, offered, view);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog counts in seconds, while the history is written between two instants, so both
    // ends are converted below.
    const SaveCaptureDialog::Choice choice = dialog.choice();
    QString error;
    if (!saveHistoryCapture(history, SpanChooser::instantOf(*link, choice.fromSeconds),
                            SpanChooser::instantOf(*link, choice.toSeconds), choice.path, error))
        QMessageBox::critical(view, tr("Save capture"), error);
}

void CaptureCommands::askAndOpen()
{
    const QString path = QFileDialog::getOpenFileName(view, tr("Open capture"), QString(),
                                                      tr(captureFilter));
    if (path.isEmpty())
        return;
    const QString error = open(path);
    if (!error.isEmpty())
        QMessageBox::critical(view, tr("Open capture"), error);
}

QString CaptureCommands::open(const QString &path)
{
    const QString error = link->openCapture(path);
    if (error.isEmpty()) {
        // The seek leaves the player stopped at the first moment, so the toggle then starts it. In
        // the other order the seek would come last and leave the capture paused.
        player->seek(player->firstMs());
        player->togglePause();
    }
    return error;
}
