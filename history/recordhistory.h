#pragma once

#include "history/historychunk.h"
#include "history/recordfields.h"

#include <QtGlobal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The stream's recent past: every record applied, with the instant it was applied at, kept
// compressed in memory within a budget, the oldest dropped first. Any moment kept can be
// rebuilt: every robot's last record then, exactly as it arrived.
class RecordHistory
{
public:
    using Entry = HistoryChunk::Entry;
    using Visit = std::function<void(const Entry &entry)>;

    static constexpr qint64 defaultBudgetBytes = qint64(512) << 20;
    // A chunk closes after this long, this many records or this many bytes, whichever comes
    // first: the most a moment is rebuilt through. Each chunk repeats every robot's last
    // record, so that few robots get long chunks and a swarm short ones; but a chunk holds at
    // least keyFrameShare times its key frame's records, or a swarm of more robots than
    // chunkRecords would keep its key frames more often than its records.
    static constexpr qint64 chunkSpanMs = 1000;
    static constexpr uint64_t chunkRecords = 80000;
    static constexpr uint64_t keyFrameShare = 2;
    static constexpr qint64 chunkPlainBytes = 8 << 20;

    RecordHistory();
    ~RecordHistory();

    // Keeps a record (its text without the delimiter) of robot `number`, applied at `ms`;
    // instants never decrease.
    void append(qint64 ms, uint32_t number, std::string_view text);
    void clear();

    // A budget of 0 keeps nothing at all: what the live view costs without a history.
    void setBudget(qint64 bytes);
    qint64 budget() const { return budgetBytes; }
    // Memory the history holds: the chunks and every robot's last record.
    qint64 bytesKept() const;
    // The part of it that every robot's last record takes, whatever the span kept.
    qint64 lastRecordsBytes() const { return latestBytes; }
    uint64_t recordsKept() const;

    bool isEmpty() const { return chunks.empty(); }
    // The moments that can be rebuilt; both 0 while empty.
    qint64 firstMs() const;
    qint64 lastMs() const;

    // About how many records were kept from `fromMs` to `toMs`: whole chunks counted, those
    // cut by the span in proportion.
    double recordsWithin(qint64 fromMs, qint64 toMs) const;
    // Every robot's last record at `ms` (the oldest moment kept when `ms` is before it), by
    // robot number.
    void forEachLatestAt(qint64 ms, const Visit &visit) const;
    // Every record kept applied from `fromMs` to `toMs`, in the order applied.
    void forEachRecord(qint64 fromMs, qint64 toMs, const Visit &visit) const;

    // One robot's record as it stood at `fromMs` (if it had one by then), then every record of
    // it applied after that up to `toMs`, in order. The other robots' records are passed over
    // unread, so this costs a fraction of a walk through every record.
    void forEachRecordOf(uint32_t number, qint64 fromMs, qint64 toMs, const Visit &visit) const;

private:
    struct Latest
    {
        qint64 ms = 0;
        RecordFields record;
        bool kept = false;
    };
    void openChunk(qint64 ms);
    void dropOldestBeyondBudget();
    using Chunks = std::deque<std::unique_ptr<HistoryChunk>>;
    // Where a moment is rebuilt from (the history is not empty).
    Chunks::const_iterator chunkFor(qint64 ms) const;
    // The walk through the chunk, positioned no later than `ms`.
    HistoryChunk::Cursor &cursorAt(const HistoryChunk &chunk, qint64 ms) const;
    // The chunk's own records applied from `fromMs` to `toMs`, in order.
    void walkRecords(const HistoryChunk &chunk, qint64 fromMs, qint64 toMs,
                     const Visit &visit) const;

    Chunks chunks;
    // Every robot's last record, for the next chunk's key frame.
    std::vector<Latest> latest;
    qint64 latestBytes = 0;
    // The records of the newest chunk's key frame.
    uint64_t keyFrameRecords = 0;
    // The record being kept, split; swapped into `latest` so that its storage is reused.
    RecordFields arriving;
    qint64 closedBytes = 0;
    uint64_t closedRecords = 0;
    qint64 budgetBytes = defaultBudgetBytes;
    // The last walk, taken up again by the next moment shown when it is later in the chunk.
    mutable std::unique_ptr<HistoryChunk::Cursor> cursor;
};
