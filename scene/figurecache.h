#pragma once

#include <QImage>
#include <QPen>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

class QColor;
class QPainter;

// Ready images of the robot figure, so that painting a robot is two blits instead of ten
// antialiased shapes. Per view scale and heading step there is a mask of the body and, per
// ear colour, an overlay of everything drawn over the body. The body takes each robot's own
// colour through its mask as it is painted, so colours do not multiply the images.
//
// Images are made on first use, by the same drawing that paints a figure directly, with the
// pen the view hands over. Robots stand on whole device pixels and turn in steps of at most
// a degree. The images of least recently used scales are dropped to keep within maxBytes.
class FigureCache
{
public:
    // What of the figure a drawing makes: all of it, the body's fill, or all but that fill.
    enum class Layer { Whole, BodyFill, OverBody };
    // Draws the figure's layer in item coordinates: the one definition of the figure.
    using Drawing = std::function<void(QPainter *painter, Layer layer, bool colliding)>;

    static constexpr qint64 maxBytes = 64 << 20;
    // Above this scale images grow large and few robots fit the view: they are drawn directly.
    static constexpr double maxScale = 2;
    // Farthest any part of the figure reaches from the robot's origin, in scene units.
    static constexpr double figureReach = 42.5;

    explicit FigureCache(Drawing drawing);

    // Paints a figure from the cache when the painter allows it (smooth, upright, unskewed,
    // one device pixel per logical pixel, scale in range); returns false, having painted
    // nothing, when the figure must be drawn directly.
    bool paint(QPainter *painter, const QColor &body, bool colliding);

    void setEnabled(bool on) { enabled = on; }
    qint64 bytes() const { return totalBytes; }
    qint64 peakBytes() const { return mostBytes; }

    // Heading steps in a full turn at a scale: finer where the figure is large on screen.
    static int stepsAt(double scale) { return scale <= 1 ? 360 : 720; }

private:
    struct Image
    {
        QImage pixels;
        QPoint offset; // of its top left corner from the robot's origin, in device pixels
    };

    // Made on first use: a null image is one not made yet.
    struct Heading
    {
        Image body;    // the body's coverage, one byte a pixel
        Image over[2]; // without and with red ears
    };

    struct Scale
    {
        double scale;
        QPen pen;
        std::vector<Heading> headings;
        qint64 bytes = 0;
    };

    Scale &scaleFor(double scale, const QPen &pen);
    const Image &bodyAt(Scale &entry, int step);
    const Image &overAt(Scale &entry, int step, bool colliding);
    // The layer's image, cropped to what it covers and to alsoCover (in device pixels from
    // the robot's origin).
    Image render(const Scale &entry, int step, Layer layer, bool colliding, const QRect &alsoCover) const;
    void account(Scale &entry, const Image &image);
    void dropLeastRecentlyUsed(const Scale &keep);
    // The whole figure into scratch: the overlay with the body in its colour under it.
    void compose(const Image &mask, const Image &over, const QColor &body);

    Drawing drawing;
    bool enabled = true;
    std::list<Scale> scales; // most recently used first
    qint64 totalBytes = 0;
    qint64 mostBytes = 0;
    // The figure of the robot being painted, in its colour; reused by every robot.
    QImage scratch;
};
