#pragma once

#include "link/capturefile.h"
#include "link/capturereader.h"
#include "link/recordstream.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class ReceiveDataFromServer;

// Plays a capture front to back into a link's scene without keeping it, its records read on a
// thread of their own a little ahead of the moment shown: a capture of any length is filmed
// from any point in the memory of a few chunks. Records are applied as received at their
// chunk's instant on the scene's clock, and the trails sampled on the way, as the link does
// when it plays its history onward.
class CapturePlayback
{
public:
    // The capture's time 0 falls at `originMs` on the scene's clock. Records stamped before
    // `applyFromMs` are only read for their robots, which stand parked (no moment shown needs
    // their places); the trails are sampled every Trails::sampleMs from `trailsFromMs`, if
    // they are on.
    CapturePlayback(ReceiveDataFromServer &link, const QString &path, qint64 originMs,
                    qint64 applyFromMs, qint64 trailsFromMs);
    ~CapturePlayback();

    // An empty text, or why the capture cannot be read; starts reading ahead.
    QString open();
    // Applies every record stamped at most `ms` and shows that moment. Moments go forward
    // only. An empty text, or why the capture could not be read on.
    QString moveTo(qint64 ms);

private:
    // A record of the capture, read and checked.
    struct PlayedRecord
    {
        uint32_t number = 0;
        RecordValues values;
    };
    // A chunk's records, read and checked, at the chunk's instant on the scene's clock.
    struct ReadChunk
    {
        qint64 ms = 0;
        std::vector<PlayedRecord> records;
    };

    // The reading thread's work: every chunk, read into `ready` as room allows.
    void readAll();
    void readRecords(const CaptureChunk &chunk, ReadChunk &read);
    // The next chunk read, waiting for it if need be; null at the end or on failure.
    const ReadChunk *nextRead();
    void apply(const ReadChunk &chunk);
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
    // Chunks taken from the reading thread, not yet applied: this thread's alone.
    std::deque<ReadChunk> taken;

    // Thread rules: the reading thread alone uses `reader` and the link's framing once open()
    // has started it; `mutex` guards the members below, up to `reading`.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ReadChunk> ready;
    size_t readyRecords = 0;
    bool readingDone = false;
    bool stopping = false;
    // Why reading stopped short, once readingDone.
    QString readError;
    std::thread reading;
};
