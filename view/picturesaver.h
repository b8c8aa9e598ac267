#pragma once

#include <QObject>
#include <QString>

class QDateTime;
class QGraphicsView;

// "Save picture…": writes the view as shown to a PNG or JPEG file, by the file's extension.
class PictureSaver : public QObject
{
    Q_OBJECT

public:
    explicit PictureSaver(QGraphicsView *view);

    // The name offered first: velmora-<date>-<time>.png in the Pictures folder, or home.
    static QString defaultPath(const QDateTime &now);
    // Writes the picture; returns an empty text, or why it could not be written.
    QString save(const QString &path) const;

private:
    void askAndSave();

    QGraphicsView *view;
};
