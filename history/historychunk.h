#pragma once

#include "history/recordfields.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZSTD_CCtx_s;

// One stretch of the history: the last record of every robot as the stretch began (its key
// frame), then every record of the stretch, each told by how it differs from its robot's
// previous one; first as plain bytes, compressed a piece at a time as they are written, and once
// closed kept compressed alone.
class HistoryChunk
{
public:
    // A record as the history keeps it: its robot, the instant it was applied at, its text
    // and, where a walk hands it on, the text split into fields with their numbers read.
    struct Entry
    {
        qint64 ms = 0;
        uint32_t number = 0;
        std::string_view text;
        const RecordFields *fields = nullptr;
    };
    // The text handed on lives only as long as the call.
    using Visit = std::function<void(const Entry &entry, bool inKeyFrame)>;

    // An entry's instant and robot, which the next entry's are told against: a tick's records
    // share an instant and follow robot numbers, so that both are mostly told as 0, which the
    // compressor makes almost nothing of. Told as they are, they took a quarter of the bytes.
    struct EntryHead
    {
        qint64 ms = 0;
        int64_t number = -1;

        // Writes the next entry's at `at`, ten bytes at most each; returns where they end.
        char *write(char *at, qint64 nextMs, uint32_t nextNumber);
        // Reads the next entry's at `at`, moved past them.
        void read(const char *&at);
    };

    // A walk through the chunk that is taken up again where it stopped, so that moments shown
    // one after another (playing, dragging onward) read each record once.
    class Cursor
    {
    public:
        explicit Cursor(const HistoryChunk &chunk)
            : walked(&chunk)
            , head(chunk.firstHead())
        {}
        // Back to the start of a chunk, this one or another, keeping the memory the robots'
        // records have taken: a moment shown anywhere else would otherwise free and allocate
        // again every robot's record, a sixth of what showing it costs.
        void restart(const HistoryChunk &chunk);
        // Walks every entry up to `untilMs` not walked yet (key frame first); `visit` may be
        // empty.
        void advance(qint64 untilMs, const Visit &visit);
        // The same without a visit, for a moment to be shown: entries are read for their
        // numbers alone where they can be, a record's text written only once it is handed on.
        // Not for a walk that goes on to hand on every record: it would write each twice.
        void passOver(qint64 untilMs);
        // The instant walked up to.
        qint64 reachedMs() const { return reached; }
        // Every robot's last record as walked so far, by robot number.
        void forEachLatest(const std::function<void(const Entry &entry)> &visit);

        const HistoryChunk &chunk() const { return *walked; }

    private:
        struct Last
        {
            qint64 ms = 0;
            RecordFields record;
            bool seen = false;
            // Its numbers are ahead of its text (fielddelta::updateNumbers).
            bool textStale = false;
        };
        Last &of(uint32_t number);
        void walk(qint64 untilMs, const Visit &visit, bool numbersAlone);
        // Reads the encoding at `at` into `robot`, told against `against` (null: against
        // nothing); with `numbersAlone`, its numbers only where it can.
        void take(Last *against, const char *&at, Last &robot, bool numbersAlone);
        void rewriteText(Last &robot);

        const HistoryChunk *walked;
        // The chunk's bytes once it is closed; read from the chunk itself while it is open.
        QByteArray unpacked;
        qint64 offset = 0;
        // The entry walked last.
        EntryHead head;
        qint64 reached = std::numeric_limits<qint64>::min();
        std::vector<Last> last;
        RecordFields scratch;
        // The robot whose record the key frame told before, if any.
        std::optional<uint32_t> keyFramePrevious;
    };

    // One robot's record as a walk through chunks has it so far.
    struct Track
    {
        qint64 ms = 0;
        RecordFields record;
        bool known = false;
    };
    // Walks one robot's records up to `untilMs`, passing over the other robots' without
    // rebuilding them; `visit` sees each record before `track` takes it. With `fromKeyFrame`
    // the robot's record as the chunk began comes from the key frame; without, `track` holds it
    // already, from the chunk before.
    void walkRobot(uint32_t number, qint64 untilMs, bool fromKeyFrame, Track &track,
                   const std::function<void(const Entry &entry)> &visit) const;

    explicit HistoryChunk(qint64 startMs)
        : startMs(startMs)
        , lastMs(startMs)
    {}
    // Where a walk of the chunk's entries begins.
    EntryHead firstHead() const { return {startMs, -1}; }
    // A key frame's records are told by how they differ from the one before them in it:
    // robots' records are much alike.
    void addToKeyFrame(qint64 ms, uint32_t number, const RecordFields &record,
                       const RecordFields &previousInKeyFrame);
    // Splits `text` into `record` and adds it, told against `previous`: the robot's record
    // before this one, as this chunk has it (key frame or earlier record), or empty.
    void add(qint64 ms, uint32_t number, std::string_view text, const RecordFields &previous,
             RecordFields &record);
    // Compresses what is left of the bytes; nothing more can be added afterwards.
    void close();

    qint64 bytes() const { return closed ? compressed.size() : plainUsed + compressedUsed; }
    qint64 plainBytes() const { return closed ? plainSize : plainUsed; }

    const qint64 startMs;
    qint64 lastMs;
    uint64_t records = 0;

private:
    QByteArray unpack() const;
    // Takes the robot's record from the key frame into `track`, if it is there; returns where
    // the records after the key frame begin.
    const char *readKeyFrame(const char *begin, uint32_t number, Track &track) const;
    // Writes the next entry's instant and robot; returns where its record is written, with room
    // for one of `textBytes`.
    char *beginEntry(qint64 ms, uint32_t number, size_t textBytes);
    // Compresses the next piece of the plain bytes or, with `last`, all that is left; on a
    // failure the chunk stays plain.
    void compressOn(bool last);

    struct CompressorDeleter
    {
        void operator()(ZSTD_CCtx_s *context) const;
    };

    // The open chunk's bytes: the first plainUsed of them are written.
    QByteArray plain;
    qint64 plainUsed = 0;
    QByteArray compressed;
    // Of `compressed`, written so far; of `plain`, handed to the compressor so far.
    qint64 compressedUsed = 0;
    qint64 plainCompressed = 0;
    std::unique_ptr<ZSTD_CCtx_s, CompressorDeleter> compressor;
    bool compressing = true;
    qint64 plainSize = 0;
    qint64 keyFrameBytes = 0;
    // The last entry written, and the last of the key frame.
    EntryHead written = firstHead();
    EntryHead keyFrameLast = firstHead();
    bool closed = false;
};
