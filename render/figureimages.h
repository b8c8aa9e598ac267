#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <vector>

// The ready images of the figure at one scale and turn, all three of one size: a mask of the
// body and, per ear colour, an overlay of everything drawn over the body. Null until made.
struct FigureImages
{
    // Where a row of the images holds anything, in whole blocks of four pixels.
    struct Span
    {
        int16_t first;
        int16_t end;
    };

    bool made() const { return !mask.isNull(); }

    QPoint offset;  // of the images' top left corner from the robot's origin, in device pixels
    QSize size;     // of each of the images
    QImage mask;    // the body's coverage, one byte a pixel
    QImage over[2]; // all that is drawn over the body, without and with red ears
    std::vector<Span> spans; // one a row: clear corners are passed over without a look
};
