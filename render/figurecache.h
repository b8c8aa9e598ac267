#pragma once

#include "render/figureimages.h"
#include "render/tileblender.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class QColor;
class QPaintDevice;
class QPainter;
class QTransform;

// Ready images of the robot figure, so that painting a robot is a blit instead of ten
// antialiased shapes. Per view scale and heading step there is a mask of the body and, per
// ear colour, an overlay of everything drawn over the body. The body takes each robot's own
// colour through its mask as it is painted, so colours do not multiply the images.
//
// Images are made on first use, by the same drawing that paints a figure directly, with the
// pen the view hands over, in device pixels. Robots stand on whole device pixels and turn in steps
// of at most a degree. The images of least recently used scales are dropped to keep within
// maxBytes.
class FigureCache
{
public:
    // What of the figure a drawing makes: all of it, the body's fill, or all but that fill.
    enum class Layer { Whole, BodyFill, OverBody };
    // Draws the figure's layer in item coordinates: the one definition of the figure.
    using Drawing
        = std::function<void(QPainter *painter, const QColor &body, Layer layer, bool colliding)>;

    static constexpr qint64 maxBytes = 64 << 20;
    // Above this scale images grow large and few robots fit the view: they are drawn directly.
    static constexpr double maxScale = 2;
    // Time a frame may spend making images; robots whose images are still missing then show
    // the images of a near turn, or of another scale made to fit, or are drawn directly (into
    // the layer, in their place), and their images are made in later frames.
    static constexpr int buildBudgetMs = 25;
    // No device reaches this far, in pixels from its corner.
    static constexpr double farthestPixel = 1 << 24;
    // How far off a turn may be whose images stand in for a robot's own, not made yet.
    static constexpr int nearTurnDegrees = 3;

    // `bounds`: what the drawing covers, in item coordinates.
    FigureCache(Drawing drawing, const QRectF &bounds);
    ~FigureCache();

    // Paints a figure from the cache when the painter allows it (smooth, upright, unskewed,
    // scale in range, at any device pixel ratio); returns false, having painted
    // nothing, when the figure must be drawn directly. The figures of a frame are blended into
    // a layer of their own, which flush puts on the painter's device in one go: call it once
    // every item is painted.
    bool paint(QPainter *painter, const QColor &body, bool colliding);

    // Where a figure lands on the device: its origin in device pixels, its turn in turns
    // (clockwise on screen) and its scale in device pixels per unit.
    struct Pose
    {
        QPointF at;
        double turns;
        double scale;
        // The transform from the figure's coordinates to the device's that the pose stands for.
        QTransform transform() const;
    };
    // The pose a transform to device pixels gives, if the cache can paint it at all: only
    // turned, scaled alike on both axes and moved.
    static std::optional<Pose> poseOf(const QTransform &world);
    // The same as paint, with the figure's pose given: a scene painting thousands of figures
    // need neither set the painter's transform nor build one for each of them.
    bool paint(QPainter *painter, const Pose &pose, const QColor &body, bool colliding);

    // Where a figure's images land, found (and made, while the frame has time) before its
    // colours are known: a scene places its figures while it works out their collisions.
    struct Placed
    {
        QPoint at;
        const FigureImages *images;
    };
    // None when the figure cannot be painted from its own images, or from those of a near turn:
    // paint it by its pose then.
    std::optional<Placed> place(QPainter *painter, const Pose &pose);
    // Paints a placed figure in its colours.
    void paint(QPainter *painter, const Placed &placed, const QColor &body, bool colliding);
    void flush(QPainter *painter);

    void setEnabled(bool on) { enabled = on; }
    void setBuildBudgetMs(int ms) { buildBudget = ms; }
    qint64 bytes() const { return totalBytes; }
    qint64 peakBytes() const { return mostBytes; }
    // Figures painted from images made for a near turn or another scale so far.
    int standInsDrawn() const { return standIns; }

    // Heading steps in a full turn at a scale: finer where the figure is large on screen.
    static int stepsAt(double scale) { return scale <= 1 ? 360 : 720; }

private:
    // A heading's images: made on first use, all three at once.
    using Heading = FigureImages;

    struct Scale
    {
        double scale;
        QPen pen;
        std::vector<Heading> headings;
        qint64 bytes = 0;
    };

    // Whether the painter and the scale (scaleOf a pose) allow painting from images at all.
    bool canPaint(const QPainter *painter, double scale) const;
    // The scale images are made at for a pose's: the view's, without the rounding of sines.
    static double scaleOf(const Pose &pose);
    static bool offEveryDevice(const Pose &pose);
    std::optional<Placed> placeIn(Scale &entry, QPainter *painter, const Pose &pose);
    Scale &scaleFor(double scale, const QPen &pen);
    const Heading &headingAt(Scale &entry, int step);
    Heading render(const Scale &entry, int step) const;
    static std::vector<FigureImages::Span> spansOf(const Heading &heading);
    QImage renderLayer(const QTransform &turn, QSize size, const QPen &pen, Layer layer,
                       bool colliding) const;
    void account(Scale &entry, const Heading &heading);
    void dropLeastRecentlyUsed(const Scale &keep);
    static int stepOf(const Scale &entry, double turns);
    // A step at most 3 degrees from `step` whose images are made, or -1.
    static int nearMadeStep(const Scale &entry, int step);
    // Whether this frame has spent its time for making images; starts counting at the first.
    bool overBuildBudget();
    // Paints the figure from another scale's images, scaled; false if none has them.
    bool standIn(QImage &target, const Scale &wanted, const Pose &pose, const QColor &body,
                 bool colliding);
    QPainter &painterOn(QImage &target);
    void drawIntoLayer(QImage &target, const QTransform &world, const QPen &pen, const QColor &body,
                       bool colliding);
    // The frame's layer, in the device's pixels.
    QImage &layerFor(const QPainter *painter);
    // The device's own pixels the painter paints, where the figures can be blended onto them.
    std::optional<TileBlender::Canvas> pixelsUnder(QPainter *painter);
    void finishFrame();
    // How far the painter's device reaches, in device pixels from the corner it paints into.
    static QSize devicePixelExtent(const QPainter *painter);

    Drawing drawing;
    QRectF bounds;
    bool enabled = true;
    int buildBudget = buildBudgetMs;
    // Since the first image made for the frame being painted; invalid while none was made.
    QElapsedTimer buildingTime;
    std::list<Scale> scales; // most recently used first
    qint64 totalBytes = 0;
    qint64 mostBytes = 0;
    int standIns = 0;
    // The device the frame is painted on, until flush, and its extent in device pixels.
    const QPaintDevice *frameDevice = nullptr;
    QSize frameExtent;
    // Figures are queued as they are painted and blended together once the frame's are in.
    TileBlender blender;
    // The figures of the frame being painted, in device pixels, and the part that holds some.
    QImage layer;
    QRect pending;
    // Draws the figures whose images are not made yet into the layer, for the rest of a frame.
    std::unique_ptr<QPainter> layerPainter;
    // A stand-in figure, composed before it is scaled into the layer.
    QImage scratch;
};
