#pragma once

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
    // width long, for a picture drawn at `pixelsPerUnit`.
    static void paint(QPainter &painter, const QRect &area, double pixelsPerUnit);
};
