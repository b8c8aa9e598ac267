#include "bench/parsebench.h"

#include "bench/benchreport.h"
#include "link/numberreader.h"
#include "link/recordstream.h"
#include "sim/swarm.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// What velmora-sim sends: robots wandering in a large arena.
QByteArray simulatorStream(int records)
{
    constexpr int robots = 1000;
    Swarm swarm(robots, QSize(4000, 2500), 1, 20);
    QByteArray stream;
    stream.reserve(records * 110);
    for (int sent = 0; sent < records; sent += robots) {
        swarm.step();
        stream += swarm.records();
    }
    return stream;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The best time of each contender over a few rounds, in seconds. The contenders take turns
// within every round, so that a slow spell of a shared machine hits them all alike rather
// than whichever happened to be running. Each `work` returns a checksum so that nothing is
// optimised away.
std::vector<double> bestSecondsInTurn(const std::vector<std::function<uint64_t()>> &contenders,
                                      std::vector<uint64_t> &checksums)
{
    std::vector<double> best(contenders.size(), 1e30);
    checksums.assign(contenders.size(), 0);
    for (int round = 0; round < 9; ++round) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            QElapsedTimer clock;
            clock.start();
            checksums[i] = contenders[i]();
            best[i] = std::min(best[i], clock.nsecsElapsed() / 1e9);
        }
    }
    return best;
}

// Reads every record the way the link does. Only the record count and one number per
// record are kept, so that the timing is the reading and not the bookkeeping.
uint64_t parseStream(const QByteArray &stream, int &records)
{
    uint64_t sink = 0;
    records = 0;
    int from = 0;
    std::string_view record;
    RecordValues values;
    while (nextRecord(stream, from, recordDelimiter, record)) {
        sink += uint64_t(parseRecordFields(record, values)) + bitsOf(values[4]);
        ++records;
    }
    return sink;
}

// The straightforward reader: strtof_l on every field; fills `values` like parseRecordFields.
int parseWithStrtof(std::string_view record, RecordValues &values)
{
    const char *field = record.data();
    const char *const end = record.data() + record.size();
    int count = 0;
    for (const char *p = field; p != end && count < recordCapacity; ++p) {
        if (*p == numberTerminator) {
            values[size_t(count++)] = readNumberGeneral(field, p);
            field = p + 1;
        }
    }
    return count;
}

uint64_t parseStreamWithStrtof(const QByteArray &stream)
{
    uint64_t sink = 0;
    int from = 0;
    std::string_view record;
    RecordValues values;
    while (nextRecord(stream, from, recordDelimiter, record))
        sink += uint64_t(parseWithStrtof(record, values)) + bitsOf(values[4]);
    return sink;
}

// Untimed: every number of every record, bit for bit, from both readers.
bool identicalToStrtof(const QByteArray &stream)
{
    int from = 0;
    std::string_view record;
    RecordValues ours;
    RecordValues reference;
    while (nextRecord(stream, from, recordDelimiter, record)) {
        const int count = parseRecordFields(record, ours);
        if (count != parseWithStrtof(record, reference))
            return false;
        for (int i = 0; i < count; ++i) {
            if (bitsOf(ours[size_t(i)]) != bitsOf(reference[size_t(i)]))
                return false;
        }
    }
    return true;
}

uint64_t countDelimiters(const QByteArray &stream)
{
    uint64_t numbers = 0;
    uint64_t records = 0;
    for (const char c : stream) {
        numbers += c == numberTerminator;
        records += c == recordDelimiter;
    }
    return numbers * 1000003 + records;
}

} // namespace

void runParseBench(BenchReport &report, bool quick)
{
    const int wanted = quick ? 200000 : 1000000;
    const QByteArray stream = simulatorStream(wanted);
    int records = 0;
    std::vector<uint64_t> checksums;
    const std::vector<double> seconds
        = bestSecondsInTurn({[&] { return parseStream(stream, records); },
                             [&] { return parseStreamWithStrtof(stream); },
                             [&] { return countDelimiters(stream); }},
                            checksums);
    const double oursSeconds = seconds[0];
    const double referenceSeconds = seconds[1];
    const double floorSeconds = seconds[2];

    const double megabytes = stream.size() / 1e6;
    std::printf("parse: %d records, %.1f MB\n", records, megabytes);
    std::printf("  fast reader      %8.2f M records/s  %7.1f MB/s\n", records / oursSeconds / 1e6,
                megabytes / oursSeconds);
    std::printf("  strtof_l reader  %8.2f M records/s  %7.1f MB/s\n",
                records / referenceSeconds / 1e6, megabytes / referenceSeconds);
    std::printf("  delimiter floor  %8.2f M records/s  %7.1f MB/s\n", records / floorSeconds / 1e6,
                megabytes / floorSeconds);

    const bool identical = identicalToStrtof(stream);
    std::printf("  results bit-identical to strtof_l: %s\n", identical ? "yes" : "NO");
    const double speedup = referenceSeconds / oursSeconds;
    report.add({"parse: records/s vs strtof_l per field", records / oursSeconds / 1e6,
                records / referenceSeconds / 1e6, "M/s", ">= 5x reference, bit-identical",
                speedup >= 5 && identical});
    report.add({"parse: records/s vs delimiter-count floor", records / oursSeconds / 1e6,
                records / floorSeconds / 1e6, "M/s", "(floor: information only)", true});
}
