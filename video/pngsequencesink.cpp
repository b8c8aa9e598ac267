/*
 * Writes each frame as a numbered PNG into a sibling folder ending in ".part", which finish
 * renames to the destination. Open has to succeed before the first add, since it makes the folder
 * that add writes into.
 */
#include "video/pngsequencesink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PngSequenceSink", text);
}

} // namespace

PngSequenceSink::PngSequenceSink(const QString &folder)
    : folder(QFileInfo(folder).absoluteFilePath())
    , partial(this->folder + QStringLiteral(".part"))
{}

PngSequenceSink::~PngSequenceSink()
{
    // Until the rename in finish has succeeded, the partial folder is still this object's to
    // delete.
    if (!finished)
        QDir(partial).removeRecursively();
}

QString PngSequenceSink::open()
{
    if (QFileInfo::exists(folder) && !QDir(folder).isEmpty())
        return tr("%1 exists and is not an empty folder").arg(folder);
    // Pictures left by an earlier run would otherwise be renamed into the result along with the
    // new ones.
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial))
        return tr("cannot make the folder %1").arg(partial);
    return QString();
}

QString PngSequenceSink::add(const QImage &frame)
{
    const QString name = QStringLiteral("frame-%1.png").arg(written, 6, 10, QLatin1Char('0'));
    QImageWriter writer(QDir(partial).filePath(name), "png");
    // Fast over small: a minute of frames is thousands of pictures.
    writer.setCompression(1);
    if (!writer.write(frame))
        return tr("cannot write %1: %2").arg(name, writer.errorString());
    // Counted only after a successful write, so numbers have no gaps.
    ++written;
    return QString();
}

QString PngSequenceSink::finish()
{
    // Open found it missing or empty; an empty folder gives way.
    QDir().rmdir(folder);
    if (!QDir().rename(partial, folder))
        return tr("cannot rename %1 to %2").arg(partial, folder);
    finished = true;
    return QString();
}
