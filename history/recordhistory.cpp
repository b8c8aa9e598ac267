#include "history/recordhistory.h"

#include <algorithm>

RecordHistory::RecordHistory() = default;
RecordHistory::~RecordHistory() = default;

void RecordHistory::append(qint64 ms, uint32_t number, std::string_view text)
{
    if (chunks.empty() || ms - chunks.back()->startMs >= chunkSpanMs
        || chunks.back()->plainBytes() >= std::min(chunkPlainBytes, budgetBytes / 8))
        openChunk(ms);
    chunks.back()->add({ms, number, text});

    if (number >= latest.size()) {
        latestBytes += qint64(number + 1 - latest.size()) * qint64(sizeof(Latest));
        latest.resize(number + 1);
    }
    Latest &last = latest[number];
    latestBytes += qint64(text.size()) - qint64(last.text.size());
    last.ms = ms;
    last.text.assign(text);
    last.kept = true;
    if (bytesKept() > budgetBytes)
        dropOldestBeyondBudget();
}

void RecordHistory::openChunk(qint64 ms)
{
    if (!chunks.empty()) {
        HistoryChunk &closing = *chunks.back();
        closing.close();
        closedBytes += closing.bytes();
        closedRecords += closing.records;
    }
    auto chunk = std::make_unique<HistoryChunk>(ms);
    for (uint32_t number = 0; number < latest.size(); ++number) {
        if (latest[number].kept)
            chunk->addToKeyFrame({latest[number].ms, number, latest[number].text});
    }
    chunks.push_back(std::move(chunk));
    dropOldestBeyondBudget();
}

void RecordHistory::dropOldestBeyondBudget()
{
    while (chunks.size() > 1 && bytesKept() > budgetBytes) {
        closedBytes -= chunks.front()->bytes();
        closedRecords -= chunks.front()->records;
        chunks.pop_front();
    }
}

void RecordHistory::clear()
{
    chunks.clear();
    latest.clear();
    latestBytes = closedBytes = 0;
    closedRecords = 0;
}

void RecordHistory::setBudget(qint64 bytes)
{
    budgetBytes = bytes;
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

const HistoryChunk &RecordHistory::chunkAt(qint64 ms) const
{
    // The last chunk begun at or before the moment; the first for a moment before them all.
    const auto after = std::upper_bound(chunks.begin(), chunks.end(), ms,
                                        [](qint64 moment, const auto &chunk) {
                                            return moment < chunk->startMs;
                                        });
    return after == chunks.begin() ? *chunks.front() : **(after - 1);
}

void RecordHistory::forEachLatestAt(qint64 ms, const Visit &visit) const
{
    if (!chunks.empty())
        chunkAt(ms).forEachLatestAt(ms, visit);
}

void RecordHistory::forEachRecord(qint64 fromMs, qint64 toMs, const Visit &visit) const
{
    for (const auto &chunk : chunks) {
        if (chunk->lastMs < fromMs || chunk->startMs > toMs)
            continue;
        chunk->forEach(toMs, [&](const Entry &entry, bool inKeyFrame) {
            if (!inKeyFrame && entry.ms >= fromMs)
                visit(entry);
        });
    }
}
