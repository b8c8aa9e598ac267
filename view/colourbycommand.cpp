/*
 * Adds an action that opens the colouring dialog on the scene's present settings and, only when it
 * is accepted, writes the choice back and repaints the scene.
 */
#include "view/colourbycommand.h"

#include "scene/viewer.h"
#include "view/colourbydialog.h"
#include "view/viewaction.h"

#include <QAction>
#include <QGraphicsView>

ColourByCommand::ColourByCommand(QGraphicsView *view, Viewer *scene)
    : QObject(view)
    , view(view)
    , scene(scene)
{
    connect(addViewAction(view, tr("Colour robots by…"), {QKeySequence(QStringLiteral("Ctrl+K"))}),
            &QAction::triggered, this, &ColourByCommand::askAndColour);
}

void ColourByCommand::askAndColour()
{
    BodyColouring &colouring = scene->colouring;
    ColourByDialog dialog(colouring.field(), colouring.fixedRange(), colouring.range(), view);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // No value here ends a fixed range, and the colours follow the robots again.
    colouring.fixRange(dialog.fixedRange());
    colouring.colourBy(dialog.choice());
    scene->update();
}
