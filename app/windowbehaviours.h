#pragma once

class QBoxLayout;
class QGraphicsView;
class QMainWindow;
class ReceiveDataFromServer;

// Everything the window adds around its robot view, once the view shows the link's scene:
// the view's commands, the docks, the timeline under the view (into `underView`) and the
// labels of the status bar. The program and the benchmarks set a window up through this one
// function, so that what is measured is what users run.
void addWindowBehaviours(QMainWindow *window, QGraphicsView *view, QBoxLayout *underView,
                         ReceiveDataFromServer *link);
