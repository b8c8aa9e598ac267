#pragma once

#include <QObject>

class QGraphicsView;
class Viewer;

// "Colour robots by…" (Ctrl+K) on the view and in its context menu.
class ColourByCommand : public QObject
{
    Q_OBJECT

public:
    ColourByCommand(QGraphicsView *view, Viewer *scene);

private:
    void askAndColour();

    QGraphicsView *view;
    Viewer *scene;
};
