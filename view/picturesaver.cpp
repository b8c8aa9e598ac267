/*
 * Saves what the viewport shows as an image, through the action it adds or through save() with a
 * path. save() returns an empty string on success and otherwise the writer's error, which the
 * action shows. defaultPath() also serves the capture savers, which swap its ending for their own.
 */
#include "view/picturesaver.h"

#include "view/viewaction.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImageWriter>
#include <QMessageBox>
#include <QStandardPaths>

PictureSaver::PictureSaver(QGraphicsView *view)
    : QObject(view)
    , view(view)
{
    connect(addViewAction(view, tr("Save picture…"), {QKeySequence(QStringLiteral("Ctrl+S"))}),
            &QAction::triggered, this, &PictureSaver::askAndSave);
}

QString PictureSaver::defaultPath(const QDateTime &now)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The system may name no pictures folder, or one that does not exist.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // The quotes keep letters literal; without them the m in the name would turn into minutes.
    return QDir(folder).filePath(now.toString(QStringLiteral("'velmora-'yyyy-MM-dd-HHmmss'.png'")));
}

QString PictureSaver::save(const QString &path) const
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any other suffix, or none, is written as PNG, so a file named a.txt would hold a PNG.
    const QByteArray format = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
                                  ? "jpeg"
                                  : "png";
    QImageWriter writer(path, format);
    if (format == "jpeg")
        writer.setQuality(95);
    // Grabs the viewport at its size on screen, not the whole scene.
    if (!writer.write(view->viewport()->grab().toImage()))
        return writer.errorString();
    return QString();
}

void PictureSaver::askAndSave()
{
    const QString path = QFileDialog::getSaveFileName(view, tr("Save picture"),
                                                      defaultPath(QDateTime::currentDateTime()),
                                                      tr("Pictures (*.png *.jpg *.jpeg)"));
    if (path.isEmpty())
        return;
    const QString failure = save(path);
    if (!failure.isEmpty())
        QMessageBox::critical(view, tr("Save picture"),
                              tr("Could not write %1: %2").arg(path, failure));
}
