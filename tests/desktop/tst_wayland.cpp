#include "app/mainwindow.h"
#include "scene/robot.h"
#include "scene/viewer.h"
#include "support/mainwindowdriver.h"
#include "support/modaldriver.h"
#include "support/simprocess.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Pixels near this colour, within a few levels a channel.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - colour.red()) <= 4
                     && std::abs(pixel.green() - colour.green()) <= 4
                     && std::abs(pixel.blue() - colour.blue()) <= 4;
        }
    }
    return count;
}

} // namespace

// The viewer natively on Wayland: in a headless compositor (run-under-weston starts it), against
// the simulator, connected through its dialog, its picture saved through Save picture. No tool
// types into a headless compositor, so the window is driven from within, as the widget tests do.
class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void showsTheSimulatorsRobotsAndSavesThem();
};

void TestWayland::showsTheSimulatorsRobotsAndSavesThem()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    // The file dialog as Qt's own widgets, whatever the desktop around would offer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    SimProcess sim;
    QVERIFY(sim.start({"--robots", "12"}));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    acceptConnectionDialog(QString::number(sim.port()));
    action(window, "actionToServer")->trigger();

    auto *scene = dynamic_cast<Viewer *>(viewOf(window)->scene());
    QVERIFY(scene);
    const auto allArrived = [scene] {
        return scene->robots.size() == 12
               && std::all_of(scene->robots.cbegin(), scene->robots.cend(),
                              [](const Robot *robot) { return robot->hasData; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allArrived(), 30000);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wayland.png"));
    whenModalShows<QFileDialog>([path](QFileDialog *dialog) {
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    const QList<QAction *> viewActions = viewOf(window)->actions();
    const auto save = std::find_if(viewActions.cbegin(), viewActions.cend(), [](QAction *a) {
        return a->text().startsWith(QStringLiteral("Save picture"));
    });
    QVERIFY(save != viewActions.cend());
    (*save)->trigger();

    const QImage picture(path);
    QVERIFY2(!picture.isNull(), "Save picture wrote no picture");
    const QSize viewPixels = viewOf(window)->viewport()->size()
                             * viewOf(window)->viewport()->devicePixelRatioF();
    QCOMPARE(picture.size(), viewPixels);
    // Every robot has two ears in dark yellow, or red where robots meet: a dozen robots leave
    // hundreds of such pixels.
    const int ears = pixelsNear(picture, QColor(Qt::darkYellow)) + pixelsNear(picture, Qt::red);
    qInfo("%d ear pixels in the saved %dx%d picture", ears, picture.width(), picture.height());
    QVERIFY2(ears >= 12 * 100, qPrintable(QString::number(ears)));
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
