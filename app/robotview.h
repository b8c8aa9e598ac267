#pragma once

class QGraphicsView;
class QGraphicsScene;

// Sets the robot view up as users see it: smoothing, painter state, anchor, cache and update
// modes, panning by drag, and the scene. The main window, benchmarks and tests all use this.
void configureRobotView(QGraphicsView *view, QGraphicsScene *scene);
