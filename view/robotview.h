#pragma once

class QGraphicsScene;
class QGraphicsView;
class QPoint;
class QPointF;
class QRectF;
class Robot;

// Sets the robot view up as users see it: smoothing, painter state, anchor, cache and update
// modes, panning by drag, and the scene. The main window, benchmarks and tests all use this.
void configureRobotView(QGraphicsView *view, QGraphicsScene *scene);

// Centres the view on a scene point, first widening the scrollable area where it would not
// reach (a robot at the edge of the swarm can still be brought to the middle), and limiting it
// to what the scroll bars can hold around the point.
void centreOn(QGraphicsView *view, const QPointF &at);
// The scene point in the middle of the view.
QPointF centreOf(const QGraphicsView *view);
// The largest scrollable area the view's scroll bars can hold at its scale, around a point.
QRectF reachableArea(const QGraphicsView *view, const QPointF &around);
// Limits the view's scrollable area to what its scroll bars can hold around the point.
void keepAreaReachable(QGraphicsView *view, const QPointF &around);

// The topmost shown robot whose body or figure is under a viewport point, or null.
Robot *shownRobotAt(const QGraphicsView *view, const QPoint &viewportPoint);
