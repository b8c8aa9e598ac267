#include "video/captureplayback.h"

#include "link/receivedatafromserver.h"
#include "scene/robot.h"

namespace {

// How far reading runs ahead of applying: a few frames' records of the largest swarm, in
// chunks that may be small.
constexpr size_t mostRecordsAhead = 1 << 15;
constexpr size_t mostChunksAhead = 1 << 12;

} // namespace

CapturePlayback::CapturePlayback(ReceiveDataFromServer &link, const QString &path, qint64 originMs,
                                 qint64 applyFromMs, qint64 trailsFromMs)
    : link(link)
    , reader(path)
    , originMs(originMs)
    , applyFromMs(applyFromMs)
    , nextTrailSampleMs(trailsFromMs)
{}

CapturePlayback::~CapturePlayback()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (reading.joinable())
        reading.join();
}

QString CapturePlayback::open()
{
    if (!reader.open())
        return reader.error();
    // Reading costs about half what applying does, and frames are drawn in between: on a
    // second core it is out of the way.
    reading = std::thread([this] { readAll(); });
    return QString();
}

void CapturePlayback::readAll()
{
    CaptureChunk chunk;
    while (reader.next(chunk)) {
        ReadChunk read;
        read.ms = chunk.ms + originMs;
        readRecords(chunk, read);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] {
                return stopping
                       || (readyRecords < mostRecordsAhead && ready.size() < mostChunksAhead);
            });
            if (stopping)
                return;
            readyRecords += read.records.size();
            ready.push_back(std::move(read));
        }
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        readError = reader.error();
        readingDone = true;
    }
    changed.notify_all();
}

void CapturePlayback::readRecords(const CaptureChunk &chunk, ReadChunk &read)
{
    PlayedRecord record;
    // Of a record passed over only its robot counts: no more of it is read than checking it
    // needs.
    const bool passOver = read.ms < applyFromMs;
    link.takeRecordsOf(chunk.bytes, [&](std::string_view text) {
        if (passOver ? ReceiveDataFromServer::locateRecord(text, record.values, record.number)
                     : ReceiveDataFromServer::readRecord(text, record.values, record.number))
            read.records.push_back(record);
    });
}

const CapturePlayback::ReadChunk *CapturePlayback::nextRead()
{
    if (taken.empty()) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return !ready.empty() || readingDone; });
            taken.swap(ready);
            readyRecords = 0;
        }
        changed.notify_all();
    }
    return taken.empty() ? nullptr : &taken.front();
}

QString CapturePlayback::moveTo(qint64 ms)
{
    const bool trails = link.scene.trails.anyOn();
    while (const ReadChunk *chunk = nextRead()) {
        if (firstChunkMs < 0)
            firstChunkMs = chunk->ms;
        if (chunk->ms > ms)
            break;
        // A sample shows the records stamped up to its instant, and none after.
        if (trails && nextTrailSampleMs < chunk->ms)
            sampleTrails(chunk->ms, false);
        apply(*chunk);
        taken.pop_front();
    }
    if (trails)
        sampleTrails(ms, true);
    if (!jumped)
        link.scene.parkStaleAt(ms);
    jumped = true;
    link.scene.setMoment(ms);
    if (!taken.empty())
        return QString();
    std::lock_guard<std::mutex> lock(mutex);
    return readError;
}

void CapturePlayback::apply(const ReadChunk &chunk)
{
    for (const PlayedRecord &record : chunk.records) {
        Robot *robot = link.scene.robotAt(record.number);
        if (chunk.ms >= applyFromMs)
            link.applyStamped(robot, record.values, chunk.ms);
        else if (!robot->hasData)
            // Long gone by the first moment shown: there, parked, as the link leaves a robot
            // whose last record is that old.
            robot->park();
    }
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
