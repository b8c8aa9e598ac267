/*
 * Switches trails on the scene by shortcut and runs the sampling timer to match. Both toggles end
 * in keepSampling, which must follow each change so that the timer runs just while some trail is
 * on.
 */
#include "view/trailcommands.h"

#include "scene/viewer.h"
#include "view/robotselection.h"
#include "view/viewaction.h"

#include <QAction>
#include <QGraphicsView>

TrailCommands::TrailCommands(QGraphicsView *view, Viewer *scene, const RobotSelection *selection)
    : QObject(view)
    , view(view)
    , scene(scene)
    , selection(selection)
{
    connect(addViewAction(view, tr("Trail of the selected robot"), {QKeySequence(Qt::Key_T)}),
            &QAction::triggered, this, &TrailCommands::toggleSelected);
    connect(addViewAction(view, tr("Trails of all robots"), {QKeySequence(Qt::SHIFT | Qt::Key_T)}),
            &QAction::triggered, this, &TrailCommands::toggleAll);
    connect(&timer, &QTimer::timeout, this, &TrailCommands::sample);
}

void TrailCommands::toggleSelected()
{
    const int number = selection->selected();
    if (number < 0)
        return;
    // While all trails are on, this asks for the robot's own trail to be on, whatever isOn says.
    scene->trails.setFor(number, !scene->trails.isOn(number) || scene->trails.all());
    keepSampling();
}

void TrailCommands::toggleAll()
{
    scene->trails.setAll(!scene->trails.all());
    keepSampling();
}

void TrailCommands::keepSampling()
{
    // A timer already running is not restarted, which would put off its next sample.
    if (scene->trails.anyOn() && !timer.isActive())
        timer.start(Trails::sampleMs);
    else if (!scene->trails.anyOn())
        timer.stop();
    // Shows the change at once, even when no records arrive to cause a repaint.
    view->viewport()->update();
}

void TrailCommands::sample()
{
    // A past moment shown brings its own trails, sampled from the history.
    if (scene->isLive())
        scene->trails.sample(scene->robots, scene->nowMs());
}
