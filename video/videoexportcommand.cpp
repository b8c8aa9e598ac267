/*
 * Runs a video export in a separate process and reports on it from the window. The menu action
 * asks for a span and framing, saves that stretch of history to a temporary capture, and starts
 * the exporter with the view's present look as arguments. From then on signals drive it: output
 * lines move the progress dialog, and the process's finish leads to one clean-up that deletes the
 * capture and emits the result. A non-null process pointer is what marks an export as running, so
 * one runs at a time.
 */
#include "video/videoexportcommand.h"

#include "history/historycapture.h"
#include "link/receivedatafromserver.h"
#include "scene/trails.h"
#include "video/exportoptions.h"
#include "video/exportvideodialog.h"
#include "video/ffmpegsink.h"
#include "view/picturesaver.h"
#include "view/robotselection.h"
#include "view/spanchooser.h"
#include "view/viewaction.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

// Trails are drawn from the ten seconds before a moment: the capture starts that early.
constexpr qint64 leadInMs = Trails::samplesKept * Trails::sampleMs;

// The length that a scene unit along x has in view pixels. Taking both matrix terms keeps it right
// under rotation: doubled and turned by 90 degrees, m11 is 0 and m12 is 2 or -2, which still gives
// 2.
double viewScale(const QGraphicsView *view)
{
    return std::hypot(view->transform().m11(), view->transform().m12());
}

} // namespace

VideoExportCommand::VideoExportCommand(QGraphicsView *view, ReceiveDataFromServer *link,
                                       const RobotSelection *selection)
    : QObject(view)
    , view(view)
    , link(link)
    , selection(selection)
    , exporter(exporterProgram())
{
    connect(addViewAction(view, tr("Export video…"), {QKeySequence(QStringLiteral("Ctrl+E"))}),
            &QAction::triggered, this, &VideoExportCommand::askAndExport);
}

VideoExportCommand::~VideoExportCommand()
{
    // The window is closing: the exporter is stopped, and cleans up after itself.
    if (!process)
        return;
    // Without this, the wait below would deliver the finish to end, which shows messages and emits
    // signals from an object being destroyed.
    process->disconnect(this);
    process->terminate();
    // Waiting also keeps the capture folder, which goes with the members after this body, in place
    // while the exporter shuts down.
    if (!process->waitForFinished(30000))
        process->kill();
}

// Empty when the program is in neither place, which start reports as an error.
QString VideoExportCommand::exporterProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("velmora-export"));
    return QFileInfo(beside).isExecutable()
               ? beside
               : QStandardPaths::findExecutable(QStringLiteral("velmora-export"));
}

void VideoExportCommand::askAndExport()
{
    const RecordHistory &history = link->history;
    if (isRunning() || history.isEmpty()) {
        QMessageBox::information(view, tr("Export video"),
                                 isRunning() ? tr("A video is being exported already.")
                                             : tr("No records have been kept yet."));
        return;
    }
    const qint64 firstMs = history.firstMs();
    // Without ffmpeg the export falls back to a folder of PNG pictures, so the path offered below
    // then has no .mp4 ending.
    const bool pictures = FfmpegSink::program().isEmpty();
    const QFileInfo offered(PictureSaver::defaultPath(QDateTime::currentDateTime()));
    const SpanChooser::Kept kept = SpanChooser::keptBy(*link);
    ExportVideoDialog dialog({kept.keptSeconds, kept.shownSeconds, view->viewport()->size(),
                              selection->selectedRobot() != nullptr, pictures,
                              offered.dir().filePath(
                                  offered.completeBaseName()
                                  + (pictures ? QString() : QStringLiteral(".mp4")))},
                             view);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ExportVideoDialog::Choice choice = dialog.choice();

    // The stretch and the ten seconds before it, for the trails, saved as a capture.
    const qint64 fromMs = SpanChooser::instantOf(*link, choice.fromSeconds);
    const qint64 toMs = SpanChooser::instantOf(*link, choice.toSeconds);
    // Near the start of the history the lead-in is cut short, as there is nothing earlier to save.
    const qint64 savedFromMs = std::max(firstMs, fromMs - leadInMs);
    ExportOptions options;
    // The exporter counts seconds from the start of the saved capture, not of the history. With a
    // ten-second lead-in, a span from 60 s to 90 s becomes 10 to 40; one starting 4 s into the
    // history is saved from its first record and starts at 4.
    options.fromSeconds = (fromMs - savedFromMs) / 1000.0;
    options.toSeconds = (toMs - savedFromMs) / 1000.0;
    options.framesPerSecond = choice.framesPerSecond;
    options.size = choice.size;
    options.framing = choice.framing;
    options.area = view->mapToScene(view->viewport()->rect()).boundingRect();
    // Picture pixels per scene unit. At a view scale of 2 in a viewport 960 wide, a picture 1920
    // wide gets 4, and both show 480 units across.
    options.followRobot = selection->selected();
    // As wide a part of the scene as the view shows, whatever the picture's size.
    options.scale = viewScale(view) * choice.size.width() / view->viewport()->width();
    options.allTrails = link->scene.trails.all();
    if (const auto value = link->scene.colouring.field())
        options.colourBy = int(*value);
    options.trailRobots = link->scene.trails.chosenRobots();
    options.ringRobot = selection->selected();
    options.clock = choice.clock;
    options.pngFrames = pictures;
    options.outputPath = choice.path;

    // Held as a member because the exporter reads the capture long after this method has returned;
    // end deletes it.
    captureFolder = std::make_unique<QTemporaryDir>();
    options.capturePath = captureFolder->filePath(QStringLiteral("span.capture"));
    QString error;
    if (!captureFolder->isValid()
        || !saveHistoryCapture(history, savedFromMs, toMs, options.capturePath, error)) {
        captureFolder.reset();
        QMessageBox::critical(view, tr("Export video"), error);
        return;
    }
    error = start(options.arguments(), choice.path);
    if (!error.isEmpty())
        QMessageBox::critical(view, tr("Export video"), error);
}

QString VideoExportCommand::start(const QStringList &arguments, const QString &path)
{
    if (exporter.isEmpty())
        return tr("The velmora-export program is not installed.");
    outputPath = path;
    cancelled = false;
    // Being set makes isRunning true until end clears it.
    process = new QProcess(this);
    connect(process, &QProcess::readyReadStandardOutput, this, &VideoExportCommand::readProgress);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus status) {
                // A crash is passed on as -1, so that it can't be taken for success whatever exit
                // code comes with it.
                end(status == QProcess::NormalExit ? exitCode : -1);
            });
    // Beside the window, not over it: the user goes on watching while it runs.
    progress = new QProgressDialog(tr("Preparing the frames…"), tr("Cancel"), 0, 0, view);
    progress->setWindowTitle(tr("Export video"));
    progress->setWindowModality(Qt::NonModal);
    // By default the dialog would reset and hide on reaching its maximum, while the exporter may
    // still be finishing the file. Here end takes it down instead.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    connect(progress, &QProgressDialog::canceled, this, &VideoExportCommand::cancel);
    progress->show();
    process->start(exporter, arguments);
    return QString();
}

void VideoExportCommand::readProgress()
{
    static const QRegularExpression line(
        QStringLiteral("frame (\\d+) of (\\d+), about (\\d+) s left"));
    QRegularExpressionMatch last;
    // Only whole lines are taken; a part of one stays buffered until the next signal. When several
    // have piled up, the last match alone is shown.
    while (process->canReadLine()) {
        const auto match = line.match(QString::fromUtf8(process->readLine()));
        if (match.hasMatch())
            last = match;
    }
    if (!last.hasMatch())
        return;
    const int done = last.captured(1).toInt();
    const int total = last.captured(2).toInt();
    progress->setMaximum(total);
    progress->setValue(done);
    progress->setLabelText(
        tr("Frame %1 of %2, about %3 s left").arg(done).arg(total).arg(last.captured(3)));
}

void VideoExportCommand::cancel()
{
    if (!process)
        return;
    // The exporter removes what it had begun to write when asked to stop.
    cancelled = true;
    // The wait delivers the process's finish, so end runs inside it and sets process to null; the
    // flag therefore has to be set first. The wait then returns true, and kill is reached only
    // after a timeout, with the pointer still valid.
    process->terminate();
    if (!process->waitForFinished(30000))
        process->kill();
}

// Reached through the process's finish, whether the export succeeded, failed or was cancelled. A
// cancelled one shows no message and leaves the error empty.
void VideoExportCommand::end(int exitCode)
{
    // Gone before any message: a Cancel pressed now would have nothing to stop.
    progress->disconnect(this);
    progress->hide();
    const QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    QString error;
    if (exitCode != 0 && !cancelled) {
        // The exporter's last line says why, ffmpeg's complaint included.
        const QString prefix = QStringLiteral("velmora-export: ");
        // The text was trimmed, so a trailing newline can't make this last line empty. It is empty
        // only when nothing was said, and the exit code is then given instead.
        const QString why = said.split(QLatin1Char('\n')).last();
        error = why.isEmpty()            ? tr("velmora-export stopped (exit code %1)").arg(exitCode)
                : why.startsWith(prefix) ? why.mid(prefix.size())
                                         : why;
        QMessageBox::critical(view, tr("Export video"),
                              tr("Could not export %1: %2").arg(outputPath, error));
    }
    // Deleted later because this runs inside the process's own signal. The pointer is cleared only
    // after the message box, whose event loop could otherwise let a new export start and replace
    // the members still in use here.
    process->deleteLater();
    process = nullptr;
    progress->deleteLater();
    progress = nullptr;
    captureFolder.reset();
    // Emitted last, when isRunning is already false, so a listener may look at the command's state
    // or go on from here.
    emit finished(exitCode == 0, outputPath, error);
}
