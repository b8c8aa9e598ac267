#pragma once

#include <QObject>
#include <QTimer>

class QGraphicsView;
class RobotSelection;
class Viewer;

// T turns the selected robot's trail on and off, Shift+T every shown robot's. Samples are
// taken only while some trail is on.
class TrailCommands : public QObject
{
    Q_OBJECT

public:
    TrailCommands(QGraphicsView *view, Viewer *scene, const RobotSelection *selection);

    void toggleSelected();
    void toggleAll();

private:
    void sample();
    void keepSampling();

    QGraphicsView *view;
    Viewer *scene;
    const RobotSelection *selection;
    QTimer timer;
};
