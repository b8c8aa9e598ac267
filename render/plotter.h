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
    // Plots only within rows [fromRow, endRow): one band of a picture plotted band by band
    // on both cores, each band's plotter made on the thread that owns the picture.
    Plotter(QImage &picture, int fromRow, int endRow);

    // A line of single pixels from one point to the next, the first point left out (the
    // segment before has it). The colour is premultiplied.
    void line(QPoint from, QPoint to, uint colour);
    // The same line `width` pixels wide, for a screen on which a logical pixel is several:
    // copies side by side across its run, below a flat line and right of a steep one.
    void wideLine(QPoint from, QPoint to, uint colour, int width);
    void plot(int x, int y, uint colour);
    // Makes the pixels of `area` within the rows plotted transparent, untouched.
    void clear(const QRect &area);

    QRect touched() const;
    // The picture's part it plots in.
    QRect rows() const { return QRect(0, firstRow, width, rowCount); }

private:
    uchar *bits;
    qsizetype stride;
    int width;
    int firstRow;
    int rowCount;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};
