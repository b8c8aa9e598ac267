#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QGraphicsView;
class QProcess;
class QProgressDialog;
class QTemporaryDir;
class ReceiveDataFromServer;
class RobotSelection;

// "Export video…" (Ctrl+E): the stretch chosen is saved as a capture and filmed by the
// velmora-export program, so that frames are drawn off screen on their own and the window
// goes on showing the swarm meanwhile. A progress dialog follows it and can cancel it.
class VideoExportCommand : public QObject
{
    Q_OBJECT

public:
    VideoExportCommand(QGraphicsView *view, ReceiveDataFromServer *link,
                       const RobotSelection *selection);
    ~VideoExportCommand() override;

    // The exporter beside the viewer's own program, or on the PATH.
    static QString exporterProgram();
    // Tests run the exporter they built.
    void setExporter(const QString &program) { exporter = program; }
    bool isRunning() const { return process != nullptr; }

signals:
    // An export ended: written to `path`, or not, with why in `error` (empty when cancelled).
    void finished(bool written, const QString &path, const QString &error);

private:
    void askAndExport();
    QString start(const QStringList &arguments, const QString &path);
    void readProgress();
    void cancel();
    void end(int exitCode);

    QGraphicsView *view;
    ReceiveDataFromServer *link;
    const RobotSelection *selection;
    QString exporter;
    QString outputPath;
    std::unique_ptr<QTemporaryDir> captureFolder;
    QProcess *process = nullptr;
    QProgressDialog *progress = nullptr;
    bool cancelled = false;
};
