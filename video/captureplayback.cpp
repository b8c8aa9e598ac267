#include "video/captureplayback.h"

#include "link/receivedatafromserver.h"
#include "render/handover.h"
#include "scene/robot.h"

namespace {

// A record of a capture, read and checked.
struct PlayedRecord
{
    qint64 ms = 0;
    uint32_t number = 0;
    RecordValues values;
};

// Reading records costs about half what applying them does: beyond a few hundred, they are
// read on the second core while this one applies them.
constexpr qsizetype bytesWorthAThread = 32 << 10;

} // namespace

CapturePlayback::CapturePlayback(ReceiveDataFromServer &link, const QString &path, qint64 originMs,
                                 qint64 applyFromMs, qint64 trailsFromMs)
    : link(link)
    , reader(path)
    , originMs(originMs)
    , applyFromMs(applyFromMs)
    , nextTrailSampleMs(trailsFromMs)
{}

QString CapturePlayback::open()
{
    return reader.open() ? QString() : reader.error();
}

bool CapturePlayback::readAhead()
{
    if (!hasPending && reader.next(pending)) {
        hasPending = true;
        pending.ms += originMs;
        if (firstChunkMs < 0)
            firstChunkMs = pending.ms;
    }
    return hasPending;
}

QString CapturePlayback::moveTo(qint64 ms)
{
    while (readAhead() && pending.ms <= ms) {
        // A sample shows the records stamped up to its instant, and none after.
        if (link.scene.trails.anyOn() && nextTrailSampleMs < pending.ms) {
            applyDue();
            sampleTrails(pending.ms, false);
        }
        due.push_back(std::move(pending));
        hasPending = false;
    }
    applyDue();
    if (link.scene.trails.anyOn())
        sampleTrails(ms, true);
    if (!jumped)
        link.scene.parkStaleAt(ms);
    jumped = true;
    link.scene.setMoment(ms);
    return reader.error();
}

void CapturePlayback::applyDue()
{
    qsizetype bytes = 0;
    for (const CaptureChunk &chunk : due)
        bytes += chunk.bytes.size();
    const auto readAll = [this](const HandOver<PlayedRecord>::Put &put) {
        PlayedRecord record;
        const auto read = [&](std::string_view text) {
            if (ReceiveDataFromServer::readRecord(text, record.values, record.number))
                put(std::move(record));
        };
        // Of a record passed over only its robot counts: no more of it is read than checking
        // it needs.
        const auto passOver = [&](std::string_view text) {
            if (ReceiveDataFromServer::locateRecord(text, record.values, record.number))
                put(std::move(record));
        };
        for (const CaptureChunk &chunk : due) {
            record.ms = chunk.ms;
            if (chunk.ms >= applyFromMs)
                link.takeRecordsOf(chunk.bytes, read);
            else
                link.takeRecordsOf(chunk.bytes, passOver);
        }
    };
    // The link's framing is the reader's alone while it runs, the scene this thread's.
    HandOver<PlayedRecord>::run(bytes >= bytesWorthAThread, readAll, [this](PlayedRecord &record) {
        Robot *robot = link.scene.robotAt(record.number);
        if (record.ms >= applyFromMs)
            link.applyStamped(robot, record.values, record.ms);
        else if (!robot->hasData)
            // Long gone by the first moment shown: there, parked, as the link leaves a robot
            // whose last record is that old.
            robot->park();
    });
    due.clear();
}

void CapturePlayback::sampleTrails(qint64 endMs, bool including)
{
    Viewer &scene = link.scene;
    for (; nextTrailSampleMs < endMs || (including && nextTrailSampleMs == endMs);
         nextTrailSampleMs += Trails::sampleMs) {
        if (firstChunkMs >= 0 && nextTrailSampleMs >= firstChunkMs)
            scene.trails.sample(scene.robots, nextTrailSampleMs);
    }
}
