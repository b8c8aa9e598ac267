#pragma once

#include "link/capturefile.h"
#include "link/capturereader.h"

#include <QString>

#include <vector>

class ReceiveDataFromServer;

// Plays a capture front to back into a link's scene without keeping it, one chunk read ahead:
// a capture of any length is filmed from any point in the memory of a few chunks. Records are
// applied as received at their chunk's instant on the scene's clock, and the trails sampled
// on the way, as the link does when it plays its history onward.
class CapturePlayback
{
public:
    // The capture's time 0 falls at `originMs` on the scene's clock. Records stamped before
    // `applyFromMs` are only read for their robots, which stand parked (no moment shown needs
    // their places); the trails are sampled every Trails::sampleMs from `trailsFromMs`, if
    // they are on.
    CapturePlayback(ReceiveDataFromServer &link, const QString &path, qint64 originMs,
                    qint64 applyFromMs, qint64 trailsFromMs);

    // An empty text, or why the capture cannot be read.
    QString open();
    // Applies every record stamped at most `ms` and shows that moment. Moments go forward
    // only. An empty text, or why the capture could not be read on.
    QString moveTo(qint64 ms);

private:
    // Whether `pending` holds the next chunk; false at the end or on failure.
    bool readAhead();
    // Applies the chunks in `due`, then empties it.
    void applyDue();
    // Samples the trails at every instant due before `endMs`, and at `endMs` itself with
    // `including`.
    void sampleTrails(qint64 endMs, bool including);

    ReceiveDataFromServer &link;
    CaptureReader reader;
    const qint64 originMs;
    const qint64 applyFromMs;
    qint64 nextTrailSampleMs;
    // Nothing is known of robots before the capture's first chunk: no sample is taken there.
    qint64 firstChunkMs = -1;
    // Set once the first moment is shown: the one jumped to, the rest played on to.
    bool jumped = false;
    CaptureChunk pending;
    bool hasPending = false;
    // Read, stamped, not yet applied.
    std::vector<CaptureChunk> due;
};
