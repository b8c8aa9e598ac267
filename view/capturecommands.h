#pragma once

#include <QObject>
#include <QString>

class HistoryPlayer;
class QGraphicsView;
class ReceiveDataFromServer;

// "Save capture…" writes the history kept to a capture file, which the simulator's replay
// sends again with its timing; "Open capture…" plays one in the viewer, no simulator needed.
class CaptureCommands : public QObject
{
    Q_OBJECT

public:
    CaptureCommands(QGraphicsView *view, ReceiveDataFromServer *link, HistoryPlayer *player);

    // Opens the capture and plays it from its start; returns why it was refused, or nothing.
    QString open(const QString &path);

private:
    void askAndSave();
    void askAndOpen();

    QGraphicsView *view;
    ReceiveDataFromServer *link;
    HistoryPlayer *player;
};
