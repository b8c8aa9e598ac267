#pragma once

#include "app/mainwindow.h"
#include "dialogs/newconnectiondialog.h"
#include "support/modaldriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPushButton>

// The main window's parts and its connection dialog, as the tests of the whole window use them.

inline QGraphicsView *viewOf(MainWindow &window)
{
    return window.findChild<QGraphicsView *>("graphicsView");
}

inline QAction *action(MainWindow &window, const char *name)
{
    return window.findChild<QAction *>(QLatin1String(name));
}

// Answers the next connection dialog: optional edits, then OK.
inline void acceptConnectionDialog(const QString &port, const QString &imageFile = QString(),
                                   bool showImage = true)
{
    whenModalShows<NewConnectionDialog>([=](NewConnectionDialog *dialog) {
        if (!port.isNull())
            dialog->findChild<QLineEdit *>("lineEditPort")->setText(port);
        dialog->findChild<QLineEdit *>("lineEditImage")->setText(imageFile);
        if (!showImage)
            dialog->findChild<QAbstractButton *>("checkBox")->click();
        dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
}
