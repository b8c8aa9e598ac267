#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The desktop entry's id: on Wayland the compositor finds the name and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.velmora.Viewer"));
    MainWindow window;
    window.show();
    return application.exec();
}
