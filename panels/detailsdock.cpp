#include "panels/detailsdock.h"

#include "panels/robotdetails.h"

#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

DetailsDock::DetailsDock(const Viewer *scene, const RobotSelection *selection, QMainWindow *window)
    : QDockWidget(tr("Inspector"), window)
    , window(window)
    , scrolled(new QScrollArea)
    , inspector(new RobotDetails(scene, selection))
{
    setObjectName(QStringLiteral("inspectorDock"));
    scrolled->setWidgetResizable(true);
    scrolled->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrolled->setWidget(inspector);
    // One column of values always fits; below that, names or values would be cut.
    scrolled->setMinimumWidth(widthFor(1));
    setWidget(scrolled);
}

int DetailsDock::widthFor(int columns) const
{
    // Room for the vertical scroll bar too, which shows once the plots reach their floor.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return inspector->widthFor(columns) + scrollBar + 2 * scrolled->frameWidth();
}

void DetailsDock::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    if (sized || isFloating())
        return;
    sized = true;
    // Two columns of values where they leave the view at least 45 % of the window, else one,
    // which leaves it at least half even in the window's starting size.
    const int twoColumns = widthFor(2);
    const int wanted = twoColumns <= window->width() * 11 / 20 ? twoColumns : widthFor(1);
    window->resizeDocks({this}, {wanted}, Qt::Horizontal);
}
