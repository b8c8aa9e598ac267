#pragma once

#include "video/framesink.h"

#include <QString>

// Frames as numbered PNG pictures (frame-000000.png, …) in a new folder: for machines without
// a video encoder, and for tools of the user's own. The folder is filled under a temporary
// name and renamed when whole.
class PngSequenceSink : public FrameSink
{
public:
    explicit PngSequenceSink(const QString &folder);
    ~PngSequenceSink() override;

    // Checks the folder can be made; an empty text, or why not.
    QString open();
    QString add(const QImage &frame) override;
    QString finish() override;

private:
    QString folder;
    QString partial;
    int written = 0;
    bool finished = false;
};
