/*
 * Keeps timed records of numbered robots in chunks ordered by time and rebuilds past moments from
 * them. Appending compares a record with its robot's last one, adds it to the newest chunk, then
 * makes it the last one. A new chunk starts with a key frame of the last records, so it can be
 * read without the chunks before it, and whole chunks can be dropped from the front when the bytes
 * kept pass the budget. Reading through a cursor reuses one cached walk, which the const methods
 * share and move.
 */
#include "history/recordhistory.h"

#include <algorithm>

RecordHistory::RecordHistory() = default;
RecordHistory::~RecordHistory() = default;

void RecordHistory::append(qint64 ms, uint32_t number, std::string_view text)
{
    if (budgetBytes <= 0)
        return;
    // Tested before the record is added, so a chunk may end a little past a limit. With 50000
    // records in the key frame the record limit is max(80000, 2 * 50000) = 100000; with a budget
    // of 16 MiB the limit on plain bytes is 2 MiB instead of 8.
    if (chunks.empty() || ms - chunks.back()->startMs >= chunkSpanMs
        || chunks.back()->records >= std::max(chunkRecords, keyFrameShare * keyFrameRecords)
        || chunks.back()->plainBytes() >= std::min(chunkPlainBytes, budgetBytes / 8))
        openChunk(ms);
    // Robot numbers index the array, so a gap is filled with slots not yet kept: number 5 with 3
    // slots adds 5 + 1 - 3 = 3.
    if (number >= latest.size()) {
        latestBytes += qint64(number + 1 - latest.size()) * qint64(sizeof(Latest));
        latest.resize(number + 1);
    }
    Latest &last = latest[number];
    const RecordFields &previous = last.kept ? last.record : RecordFields::none();
    chunks.back()->add(ms, number, text, previous, arriving);

    // Counted before the swap, while `arriving` still holds the new record and `last` the old one;
    // after it the difference would have the wrong sign.
    latestBytes += qint64(arriving.memoryBytes()) - qint64(last.record.memoryBytes());
    last.ms = ms;
    last.record.swap(arriving);
    last.kept = true;
    if (bytesKept() > budgetBytes)
        dropOldestBeyondBudget();
}

void RecordHistory::openChunk(qint64 ms)
{
    if (!chunks.empty()) {
        HistoryChunk &closing = *chunks.back();
        // Closed before its size is taken: from here on bytesKept reads the stored sum for it, not
        // the chunk.
        closing.close();
        closedBytes += closing.bytes();
        closedRecords += closing.records;
    }
    auto chunk = std::make_unique<HistoryChunk>(ms);
    const RecordFields *previous = &RecordFields::none();
    keyFrameRecords = 0;
    for (uint32_t number = 0; number < latest.size(); ++number) {
        if (!latest[number].kept)
            continue;
        // Told against the kept robot before it in number order, not against its own past, which
        // would lie in an older chunk that may be dropped.
        chunk->addToKeyFrame(latest[number].ms, number, latest[number].record, *previous);
        previous = &latest[number].record;
        ++keyFrameRecords;
    }
    chunks.push_back(std::move(chunk));
    dropOldestBeyondBudget();
}

void RecordHistory::dropOldestBeyondBudget()
{
    // The newest chunk stays whatever its size, so the front one is closed here and its figures
    // are in the closed sums.
    while (chunks.size() > 1 && bytesKept() > budgetBytes) {
        closedBytes -= chunks.front()->bytes();
        closedRecords -= chunks.front()->records;
        // The cursor refers to its chunk, so it has to go before the chunk is freed.
        if (cursor && &cursor->chunk() == chunks.front().get())
            cursor.reset();
        chunks.pop_front();
    }
}

void RecordHistory::clear()
{
    cursor.reset();
    chunks.clear();
    latest.clear();
    keyFrameRecords = 0;
    latestBytes = closedBytes = 0;
    closedRecords = 0;
}

void RecordHistory::setBudget(qint64 bytes)
{
    budgetBytes = bytes;
    // Dropping the oldest leaves one chunk, the least a moment is shown from; a budget of 0
    // keeps none at all.
    if (budgetBytes <= 0)
        clear();
    dropOldestBeyondBudget();
}

qint64 RecordHistory::bytesKept() const
{
    return closedBytes + (chunks.empty() ? 0 : chunks.back()->bytes()) + latestBytes;
}

uint64_t RecordHistory::recordsKept() const
{
    return closedRecords + (chunks.empty() ? 0 : chunks.back()->records);
}

qint64 RecordHistory::firstMs() const
{
    return chunks.empty() ? 0 : chunks.front()->startMs;
}

qint64 RecordHistory::lastMs() const
{
    return chunks.empty() ? 0 : chunks.back()->lastMs;
}

RecordHistory::Chunks::const_iterator RecordHistory::chunkFor(qint64 ms) const
{
    // The last chunk begun at or before the moment; the first for a moment before them all.
    const auto after = std::upper_bound(chunks.begin(), chunks.end(), ms,
                                        [](qint64 moment, const auto &chunk) {
                                            return moment < chunk->startMs;
                                        });
    // With chunks begun at 0, 1000 and 2000, the moment 1500 finds 2000 as the first later start
    // and steps back to 1000.
    return after == chunks.begin() ? after : after - 1;
}

HistoryChunk::Cursor &RecordHistory::cursorAt(const HistoryChunk &chunk, qint64 ms) const
{
    if (!cursor)
        cursor = std::make_unique<HistoryChunk::Cursor>(chunk);
    else if (&cursor->chunk() != &chunk || cursor->reachedMs() > ms)
        cursor->restart(chunk);
    return *cursor;
}

double RecordHistory::recordsWithin(qint64 fromMs, qint64 toMs) const
{
    double count = 0;
    for (const auto &chunk : chunks) {
        const qint64 overlap = std::min(toMs, chunk->lastMs) - std::max(fromMs, chunk->startMs);
        // Both ends count, hence the + 1: 500 records in a chunk from 1000 to 1999, asked for from
        // 1500 on, give 500 * 500 / 1000 = 250.
        if (overlap >= 0)
            count += double(chunk->records) * double(overlap + 1)
                     / double(chunk->lastMs - chunk->startMs + 1);
    }
    return count;
}

void RecordHistory::forEachLatestAt(qint64 ms, const Visit &visit) const
{
    if (chunks.empty())
        return;
    const HistoryChunk &chunk = **chunkFor(ms);
    const qint64 moment = std::max(ms, chunk.startMs);
    HistoryChunk::Cursor &walk = cursorAt(chunk, moment);
    walk.passOver(moment);
    walk.forEachLatest(visit);
}

void RecordHistory::forEachRecord(qint64 fromMs, qint64 toMs, const Visit &visit) const
{
    for (const auto &chunk : chunks) {
        if (chunk->lastMs >= fromMs && chunk->startMs <= toMs)
            walkRecords(*chunk, fromMs, toMs, visit);
    }
}

void RecordHistory::walkRecords(const HistoryChunk &chunk, qint64 fromMs, qint64 toMs,
                                const Visit &visit) const
{
    // Stops one millisecond short, so that records applied at `fromMs` itself are still ahead for
    // the second advance.
    HistoryChunk::Cursor &walk = cursorAt(chunk, fromMs - 1);
    walk.advance(fromMs - 1, nullptr);
    walk.advance(toMs, [&](const Entry &entry, bool inKeyFrame) {
        // Key frame entries repeat records applied before the chunk began, so visiting them would
        // show those twice.
        if (!inKeyFrame)
            visit(entry);
    });
}

void RecordHistory::forEachRecordOf(uint32_t number, qint64 fromMs, qint64 toMs,
                                    const Visit &visit) const
{
    if (chunks.empty())
        return;
    HistoryChunk::Track track;
    bool standingShown = false;
    const auto showStanding = [&] {
        if (!standingShown && track.known)
            visit({track.ms, number, track.record.text(), &track.record});
        // Set even when no record was known: a robot first heard of after `fromMs` has no standing
        // record, and the last call below must not show a later one as such.
        standingShown = true;
    };
    const auto first = chunkFor(fromMs);
    for (auto chunk = first; chunk != chunks.end() && (*chunk)->startMs <= toMs; ++chunk) {
        (*chunk)->walkRobot(number, toMs, chunk == first, track, [&](const Entry &entry) {
            if (entry.ms > fromMs) {
                showStanding();
                visit(entry);
            }
        });
    }
    showStanding();
}
