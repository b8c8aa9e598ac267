/*
 * Watches a view's viewport and keeps a running total of its paint events, starting from zero at
 * construction.
 */
#pragma once

#include "view/viewportfilter.h"

#include <cstdint>

// Counts the frames a view paints.
class FrameCounter : public ViewportFilter
{
public:
    explicit FrameCounter(QGraphicsView *view);

    uint64_t frames() const { return count; }

protected:
    bool viewportEvent(QEvent *event) override;

private:
    uint64_t count = 0;
};
