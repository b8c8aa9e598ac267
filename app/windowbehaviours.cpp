/*
 * Fits a window that already shows the link's scene with the view's tools, a timeline, two docks
 * and three status labels. Most tools are created and then left to work by themselves. The
 * selection and the player are kept in variables because later objects are built on them, so they
 * must be made before those.
 */
#include "app/windowbehaviours.h"

#include "link/receivedatafromserver.h"
#include "panels/detailsdock.h"
#include "panels/linkstatus.h"
#include "panels/livestatistics.h"
#include "panels/robotdetails.h"
#include "panels/swarmstatistics.h"
#include "panels/timelinebar.h"
#include "video/videoexportcommand.h"
#include "view/arealimit.h"
#include "view/capturecommands.h"
#include "view/colourbycommand.h"
#include "view/historyplayer.h"
#include "view/measuretool.h"
#include "view/picturesaver.h"
#include "view/robotselection.h"
#include "view/robottooltip.h"
#include "view/shownarea.h"
#include "view/stalenesswatch.h"
#include "view/trailcommands.h"
#include "view/viewaction.h"
#include "view/viewguides.h"
#include "view/viewnavigator.h"

#include <QAction>
#include <QBoxLayout>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace {

void addPermanentStatus(QMainWindow *window, QLabel *label)
{
    // Squeezed rather than widening the window: it keeps its size with any message shown.
    label->setMinimumWidth(1);
    // The status bar becomes the label's parent, and temporary messages do not cover permanent
    // widgets.
    window->statusBar()->addPermanentWidget(label);
}

// The docks start hidden, so the window starts as it always has.
void addDocks(QMainWindow *window, QGraphicsView *view, ReceiveDataFromServer *link,
              RobotSelection *selection)
{
    auto *inspector = new DetailsDock(&link->scene, selection, window);
    inspector->details()->setKept(&link->history);
    window->addDockWidget(Qt::RightDockWidgetArea, inspector);
    inspector->hide();
    // The dock's own action is reused, so its check mark stays right even when the dock is closed
    // from its title bar.
    QAction *toggle = inspector->toggleViewAction();
    toggle->setText(QObject::tr("Inspector"));
    addViewAction(view, toggle, {QKeySequence(QStringLiteral("Ctrl+I"))});

    auto *statistics = new QDockWidget(QObject::tr("Swarm statistics"), window);
    // Qt's saveState() and restoreState() tell docks apart by object name, so it has to stay
    // unique in the window.
    statistics->setObjectName(QStringLiteral("statisticsDock"));
    statistics->setWidget(new SwarmStatistics(&link->scene));
    window->addDockWidget(Qt::RightDockWidgetArea, statistics);
    statistics->hide();
    addViewAction(view, statistics->toggleViewAction(), {QKeySequence(QStringLiteral("Ctrl+H"))});
}

} // namespace

void addWindowBehaviours(QMainWindow *window, QGraphicsView *view, QBoxLayout *underView,
                         ReceiveDataFromServer *link)
{
    // Everything beyond the menus lives on the view: its own actions, shortcuts and event
    // filters, all listed again in its context menu. The window handles no events itself.
    new ViewNavigator(view, &link->scene);
    new RobotTooltip(view);
    new StalenessWatch(view, &link->scene);
    new ShownArea(view, &link->scene);
    // One selection shared by the trails, the video export, the docks and the follow label, so
    // that they all speak of the same robots.
    auto *selection = new RobotSelection(view, &link->scene);
    new TrailCommands(view, &link->scene, selection);
    new PictureSaver(view);
    // The capture commands and the timeline bar work on this one player, so both deal with the
    // same playback.
    auto *player = new HistoryPlayer(view, link);
    new CaptureCommands(view, link, player);
    new VideoExportCommand(view, link, selection);
    new ColourByCommand(view, &link->scene);
    new ViewGuides(view, &link->scene);
    new MeasureTool(view, &link->scene);
    new AreaLimit(view, &link->scene);
    // The bar is made without a parent; the layout hands it to the widget it arranges, which then
    // owns it.
    underView->addWidget(new TimelineBar(player));
    addDocks(window, view, link, selection);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Permanent widgets line up from left to right in the order added, so the link's state ends up
    // outermost.
    addPermanentStatus(window, selection->followStatus());
    addPermanentStatus(window, new LiveStatistics(link, view));
    addPermanentStatus(window, new LinkStatus(link));
}
