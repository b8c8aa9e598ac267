/*
 * Times full repaints of one layout in three scenes: the program's own viewer, a reference robot,
 * and a robot that does no collision work and so marks the floor. measure builds all three from
 * the same poses, repaints them in turn, and returns the medians and whether ours and the
 * reference gave the same picture. runFrameBench does this for a near and a far view and turns the
 * figures into goals. The views are real widgets, so a QApplication must exist first.
 */
#include "bench/framebench.h"

#include "bench/benchreport.h"
#include "bench/benchscene.h"
#include "bench/drawonlyrobot.h"
#include "bench/referencerobot.h"
#include "scene/viewer.h"
#include "view/robotview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A scene of the given robot type, laid out from the poses.
template <typename RobotType>
std::unique_ptr<QGraphicsScene> sceneOf(const std::vector<Pose> &poses,
                                        QGraphicsScene::ItemIndexMethod index)
{
    auto scene = std::make_unique<QGraphicsScene>();
    scene->setItemIndexMethod(index);
    for (const Pose &p : poses) {
        auto *robot = new RobotType;
        // The scene owns the robot from here on and deletes it with itself.
        scene->addItem(robot);
        pose(robot, p);
    }
    return scene;
}

// A view set up as the main window sets up its own.
std::unique_ptr<QGraphicsView> viewOf(QGraphicsScene *scene, const QRectF &sceneRect, bool fit)
{
    auto view = std::make_unique<QGraphicsView>();
    configureRobotView(view.get(), scene);
    // Without a frame or scroll bars the viewport fills the whole widget, so the views compared
    // paint the same number of pixels.
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSceneRect(sceneRect);
    view->resize(1280, 800);
    view->show();
    // The show and resize events have to be handled first, because fitInView scales to the
    // viewport's current size.
    QApplication::processEvents();
    if (fit)
        view->fitInView(sceneRect, Qt::KeepAspectRatio);
    QApplication::processEvents();
    return view;
}

double repaintMs(QGraphicsView &view)
{
    QElapsedTimer clock;
    clock.start();
    // repaint() paints before it returns, where update() would only queue the work, so the clock
    // covers the whole frame.
    view.viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

// Takes a copy because nth_element reorders it. The list must not be empty; with an even count the
// upper middle value is returned, so of 24 times the 13th smallest.
double median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
    return times[times.size() / 2];
}

struct FrameFigures
{
    double ours;
    double reference;
    double floor;
    bool identical;
};

FrameFigures measure(int robots, const QRectF &area, bool fit, int frames)
{
    const std::vector<Pose> poses = randomPoses(robots, area.adjusted(20, 20, -20, -20));
    // The figure drawn directly, as it is where the figure cache does not apply; the cache
    // has a section of its own.
    const auto ours = viewerOf(poses);
    ours->figures.setEnabled(false);
    const auto reference = sceneOf<ReferenceRobot>(poses, QGraphicsScene::BspTreeIndex);
    const auto floor = sceneOf<DrawOnlyRobot>(poses, QGraphicsScene::NoIndex);
    // Declared after the scenes, so the views are destroyed before what they show.
    const auto oursView = viewOf(ours.get(), area, fit);
    const auto referenceView = viewOf(reference.get(), area, fit);
    const auto floorView = viewOf(floor.get(), area, fit);

    // Taken in turns, so that a busy moment of the machine weighs on all three alike.
    std::vector<double> oursTimes, referenceTimes, floorTimes;
    // One repaint outside the timing fills what is kept between frames, such as the cached
    // background.
    for (QGraphicsView *view : {oursView.get(), referenceView.get(), floorView.get()})
        view->viewport()->repaint();
    for (int i = 0; i < frames; ++i) {
        oursTimes.push_back(repaintMs(*oursView));
        floorTimes.push_back(repaintMs(*floorView));
        // The zoomed-out reference is painted in every eighth round only: 80 rounds give 10 times
        // and 24 give 3. Round 0 counts, so the median has a value to work on.
        if (i % (fit ? 8 : 1) == 0)
            referenceTimes.push_back(repaintMs(*referenceView));
    }
    FrameFigures figures;
    figures.ours = median(oursTimes);
    figures.reference = median(referenceTimes);
    figures.floor = median(floorTimes);
    figures.identical = oursView->viewport()->grab().toImage()
                        == referenceView->viewport()->grab().toImage();
    return figures;
}

} // namespace

void runFrameBench(BenchReport &report, bool quick)
{
    const int frames = quick ? 24 : 80;
    const FrameFigures near = measure(1000, QRectF(0, 0, 1280, 800), false, frames);
    std::printf("frame, 1,000 robots at 1:1 (1280 x 800):\n");
    std::printf("  ours %7.2f ms   reference %7.2f ms   draw-only floor %7.2f ms   pixel-identical "
                "to reference: %s\n",
                near.ours, near.reference, near.floor, near.identical ? "yes" : "NO");
    // With a floor of 10 ms ours may take up to 11.5 ms, and a single differing pixel fails the
    // goal whatever the time.
    report.add({"frame 1,000 at 1:1: ours vs draw-only floor", near.ours, near.floor, "ms",
                "<= 1.15x floor, pixel-identical",
                near.ours <= 1.15 * near.floor && near.identical});

    const FrameFigures far = measure(10000, QRectF(0, 0, 12800, 8000), true, frames);
    std::printf("frame, 10,000 robots zoomed out to fit:\n");
    std::printf("  ours %7.2f ms   reference %7.2f ms   draw-only floor %7.2f ms\n", far.ours,
                far.reference, far.floor);
    // Both limits must hold: against a reference of 80 ms ours needs 10 ms or less, while against
    // 200 ms the ratio would allow 25 ms and the 16 ms limit decides.
    report.add({"frame 10,000 zoomed out: ours vs reference", far.ours, far.reference, "ms",
                ">= 8x faster and < 16 ms", far.ours * 8 <= far.reference && far.ours < 16});
}
