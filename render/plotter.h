#pragma once

#include <QRect>

#include <climits>
#include <cstdint>

class QImage;

// Pixels of a picture, each blended under what it already holds (what is drawn first stays
// on top), with the bounds of those touched: thin lines by the thousand, cheaper than a
// painter's line drawing.
class Plotter
{
public:
    explicit Plotter(QImage &picture);

    // A line of single pixels from one point to the next, the first point left out (the
    // segment before has it). The colour is premultiplied.
    void line(QPoint from, QPoint to, uint colour);
    void plot(int x, int y, uint colour);

    QRect touched() const;

private:
    uchar *bits;
    qsizetype stride;
    int width;
    int height;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};
