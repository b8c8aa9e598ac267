#pragma once

#include <QString>

class QImage;

// Where an export's frames go, one after another. Nothing appears at the destination until
// finish succeeds: a failed or abandoned export leaves nothing behind.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    // Each returns an empty text, or why it failed (the sink is useless after).
    virtual QString add(const QImage &frame) = 0;
    virtual QString finish() = 0;
};
