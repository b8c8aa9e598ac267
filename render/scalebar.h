#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

class QPainter;
class QRect;

// A bar of a round length in scene units (1, 2 or 5 times a power of ten), labelled, that a
// reader of a picture can measure the swarm by, whatever the zoom.
class ScaleBar
{
public:
    // The longest round length not over `most` units; 0 for nothing positive and finite.
    static double roundLength(double most);
    // Draws the bar and its length in the bottom left corner of `area`, at most a fifth of its
    // width long, for a picture drawn at `pixelsPerUnit`; `area` is in the painter's own
    // coordinates, untransformed. Made once into an image of the device's pixels and copied
    // from it for as long as it stays the same: the label's outlines and halo took as long as
    // the robots of a frame near 1:1.
    void paint(QPainter &painter, const QRect &area, double pixelsPerUnit);
    // The same drawn straight onto the painter, as the image is made.
    static void draw(QPainter &painter, const QRect &area, double pixelsPerUnit);

private:
    // What the image was made for.
    struct Look
    {
        QString text;
        int pixels = 0;
        QPoint start;
        QFont font;
        double ratio = 0;
        bool operator==(const Look &other) const;
    };
    static Look lookOf(const QPainter &painter, const QRect &area, double pixelsPerUnit);
    void make(const Look &look, const QRect &area, double pixelsPerUnit);

    Look made;
    // At the device's pixels, placed at `topLeft` of them.
    QImage image;
    QPoint topLeft;
};
