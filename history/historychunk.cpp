#include "history/historychunk.h"

#include "history/fielddelta.h"

#include <zstd.h>

#include <algorithm>
#include <string>
#include <vector>

using fielddelta::takeVarint;

namespace {

// Fast over strong: records keep arriving while a chunk is compressed, on the thread that
// applies them; the differences it holds are mostly small numbers already.
constexpr int compressionLevel = 1;
// Compressed a piece at a time as records are added, about a millisecond each: a chunk of the
// largest swarm, compressed whole when it closed, held up its thread for tens of them.
constexpr qint64 pieceBytes = 256 << 10;

// Key frames hold records older than the chunk's start: offsets are signed.
uint64_t zigzag(qint64 value)
{
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

qint64 unzigzag(uint64_t value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

} // namespace

char *HistoryChunk::EntryHead::write(char *at, qint64 nextMs, uint32_t nextNumber)
{
    at = fielddelta::writeVarint(at, zigzag(nextMs - ms));
    at = fielddelta::writeVarint(at, zigzag(int64_t(nextNumber) - number - 1));
    ms = nextMs;
    number = nextNumber;
    return at;
}

void HistoryChunk::EntryHead::read(const char *&at)
{
    ms += unzigzag(takeVarint(at));
    number += 1 + unzigzag(takeVarint(at));
}

char *HistoryChunk::beginEntry(qint64 ms, uint32_t number, size_t textBytes)
{
    // Grown by doubling and written through a pointer: a record costs no call into the array.
    constexpr qint64 headerBytes = 20;
    const qint64 needed = plainUsed + headerBytes + qint64(fielddelta::encodedBound(textBytes));
    if (needed > plain.size())
        plain.resize(int(std::max(needed, 2 * qint64(plain.size()))));
    return written.write(plain.data() + plainUsed, ms, number);
}

void HistoryChunk::addToKeyFrame(qint64 ms, uint32_t number, const RecordFields &record,
                                 const RecordFields &previousInKeyFrame)
{
    char *const write = beginEntry(ms, number, record.text().size());
    plainUsed = fielddelta::encode(previousInKeyFrame, record, write) - plain.constData();
    keyFrameBytes = plainUsed;
    keyFrameLast = written;
}

void HistoryChunk::add(qint64 ms, uint32_t number, std::string_view text,
                       const RecordFields &previous, RecordFields &record)
{
    char *const write = beginEntry(ms, number, text.size());
    plainUsed = fielddelta::splitAndEncode(text, previous, record, write) - plain.constData();
    lastMs = ms;
    ++records;
    if (compressing && plainUsed - plainCompressed >= pieceBytes)
        compressOn(false);
}

void HistoryChunk::CompressorDeleter::operator()(ZSTD_CCtx_s *context) const
{
    ZSTD_freeCCtx(context);
}

void HistoryChunk::compressOn(bool last)
{
    // Each piece a frame of its own, which the reader takes one after another: they cost about
    // what one frame over the whole chunk costs, for under half a percent more bytes, where a
    // frame carried on from piece to piece took a fifth more of the compressor's instructions.
    if (!compressor)
        compressor.reset(ZSTD_createCCtx());
    const qint64 piece = last ? plainUsed - plainCompressed : pieceBytes;
    const qint64 room = qint64(ZSTD_compressBound(size_t(piece)));
    if (compressed.size() - compressedUsed < room)
        compressed.resize(int(std::max(compressedUsed + room, 2 * qint64(compressed.size()))));
    const size_t size = !compressor
                            ? 0
                            : ZSTD_compressCCtx(compressor.get(),
                                                compressed.data() + compressedUsed, size_t(room),
                                                plain.constData() + plainCompressed, size_t(piece),
                                                compressionLevel);
    if (!compressor || ZSTD_isError(size)) {
        compressing = false;
        compressor.reset();
        compressed = QByteArray();
        compressedUsed = 0;
        return; // kept plain: costlier, never lost
    }
    compressedUsed += qint64(size);
    plainCompressed += piece;
}

void HistoryChunk::close()
{
    if (closed)
        return;
    if (compressing)
        compressOn(true);
    if (!compressing)
        return;
    compressor.reset();
    compressed.resize(int(compressedUsed));
    compressed.squeeze();
    plainSize = plainUsed;
    plain = QByteArray();
    plainUsed = 0;
    closed = true;
}

QByteArray HistoryChunk::unpack() const
{
    QByteArray bytes(int(plainSize), Qt::Uninitialized);
    const size_t size = ZSTD_decompress(bytes.data(), size_t(plainSize), compressed.constData(),
                                        size_t(compressed.size()));
    return ZSTD_isError(size) ? QByteArray() : bytes;
}

const char *HistoryChunk::readKeyFrame(const char *begin, uint32_t number, Track &track) const
{
    // Each key frame record is told against the one before it, so all before the robot's are
    // rebuilt; robots are in number order, so the walk stops there.
    const char *const keyFrameEnd = begin + keyFrameBytes;
    RecordFields previous;
    RecordFields record;
    EntryHead entry = firstHead();
    for (const char *at = begin; at < keyFrameEnd;) {
        entry.read(at);
        if (entry.number > number)
            break;
        fielddelta::decode(previous, at, record);
        previous.swap(record);
        if (entry.number == number) {
            track.ms = entry.ms;
            track.record.swap(previous);
            track.known = true;
            break;
        }
    }
    return keyFrameEnd;
}

void HistoryChunk::walkRobot(uint32_t number, qint64 untilMs, bool fromKeyFrame, Track &track,
                             const std::function<void(const Entry &entry)> &visit) const
{
    const QByteArray bytes = closed ? unpack() : plain;
    const char *const begin = bytes.constData();
    const char *const end = begin + (closed ? bytes.size() : plainUsed);
    EntryHead head = keyFrameLast;
    const char *at = fromKeyFrame ? readKeyFrame(begin, number, track) : begin + keyFrameBytes;
    RecordFields record;
    while (at < end) {
        head.read(at);
        if (head.ms > untilMs)
            break;
        if (head.number != number) {
            fielddelta::skip(at);
            continue;
        }
        fielddelta::decode(track.known ? track.record : RecordFields::none(), at, record);
        visit({head.ms, number, record.text(), &record});
        track.record.swap(record);
        track.ms = head.ms;
        track.known = true;
    }
}

HistoryChunk::Cursor::Last &HistoryChunk::Cursor::of(uint32_t number)
{
    if (number >= last.size())
        last.resize(number + 1);
    return last[number];
}

void HistoryChunk::Cursor::advance(qint64 untilMs, const Visit &visit)
{
    walk(untilMs, visit, false);
}

void HistoryChunk::Cursor::passOver(qint64 untilMs)
{
    walk(untilMs, nullptr, true);
}

void HistoryChunk::Cursor::restart(const HistoryChunk &chunk)
{
    // The same chunk's bytes, once unpacked, serve again.
    if (&chunk != walked)
        unpacked.clear();
    walked = &chunk;
    offset = 0;
    head = chunk.firstHead();
    reached = std::numeric_limits<qint64>::min();
    keyFramePrevious.reset();
    for (Last &robot : last) {
        robot.seen = false;
        robot.textStale = false;
    }
}

void HistoryChunk::Cursor::walk(qint64 untilMs, const Visit &visit, bool numbersAlone)
{
    const HistoryChunk &chunk = *walked;
    // A chunk closed since the walk began holds the same bytes, compressed.
    if (chunk.closed && unpacked.isEmpty())
        unpacked = chunk.unpack();
    const QByteArray &bytes = chunk.closed ? unpacked : chunk.plain;
    const char *const begin = bytes.constData();
    const char *const end = begin + (chunk.closed ? bytes.size() : chunk.plainUsed);
    const char *const keyFrameEnd = begin + chunk.keyFrameBytes;
    const char *at = begin + offset;
    while (at < end) {
        const char *const entryStart = at;
        const bool inKeyFrame = at < keyFrameEnd;
        EntryHead entry = head;
        entry.read(at);
        const qint64 ms = entry.ms;
        if (!inKeyFrame && ms > untilMs) {
            at = entryStart;
            break;
        }
        head = entry;
        const auto number = uint32_t(entry.number);
        Last &robot = of(number);
        Last *const against = inKeyFrame ? (keyFramePrevious ? &last[*keyFramePrevious] : nullptr)
                                         : (robot.seen ? &robot : nullptr);
        if (inKeyFrame)
            keyFramePrevious = number;
        take(against, at, robot, numbersAlone);
        robot.ms = ms;
        robot.seen = true;
        if (visit)
            visit({ms, number, robot.record.text(), &robot.record}, inKeyFrame);
    }
    offset = at - begin;
    reached = std::max(reached, untilMs);
}

void HistoryChunk::Cursor::take(Last *against, const char *&at, Last &robot, bool numbersAlone)
{
    // Records passed over on the way to a moment are read for their numbers alone, which
    // costs a fraction of writing their text: most records only move their robot on.
    if (numbersAlone && against) {
        if (against != &robot)
            robot.record = against->record;
        if (fielddelta::updateNumbers(at, robot.record)) {
            robot.textStale = true;
            return;
        }
    }
    if (against)
        rewriteText(*against);
    fielddelta::decode(against ? against->record : RecordFields::none(), at, scratch);
    robot.record.swap(scratch);
    robot.textStale = false;
}

void HistoryChunk::Cursor::rewriteText(Last &robot)
{
    if (!robot.textStale)
        return;
    fielddelta::rewrite(robot.record, scratch);
    robot.record.swap(scratch);
    robot.textStale = false;
}

void HistoryChunk::Cursor::forEachLatest(const std::function<void(const Entry &entry)> &visit)
{
    for (uint32_t number = 0; number < last.size(); ++number) {
        Last &robot = last[number];
        if (!robot.seen)
            continue;
        rewriteText(robot);
        visit({robot.ms, number, robot.record.text(), &robot.record});
    }
}
