#pragma once

#include <QObject>

class QGraphicsView;
class ReceiveDataFromServer;

// "Save capture…": writes the history kept to a capture file, which the simulator's replay
// sends again with its timing.
class CaptureSaver : public QObject
{
    Q_OBJECT

public:
    CaptureSaver(QGraphicsView *view, const ReceiveDataFromServer *link);

private:
    void askAndSave();

    QGraphicsView *view;
    const ReceiveDataFromServer *link;
};
