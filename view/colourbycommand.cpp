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
    ColourByDialog dialog(scene->colouring.field(), view);
    if (dialog.exec() != QDialog::Accepted)
        return;
    scene->colouring.colourBy(dialog.choice());
    scene->update();
}
