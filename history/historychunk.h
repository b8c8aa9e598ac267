#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <string_view>

// One stretch of the history: the last record of every robot as the stretch began (its key
// frame), then every record of the stretch, first as plain bytes and, once closed, compressed.
class HistoryChunk
{
public:
    // A record as the history keeps it: its robot, the instant it was applied at, its text.
    struct Entry
    {
        qint64 ms = 0;
        uint32_t number = 0;
        std::string_view text;
    };
    using Visit = std::function<void(const Entry &entry, bool inKeyFrame)>;

    explicit HistoryChunk(qint64 startMs)
        : startMs(startMs)
        , lastMs(startMs)
    {}
    void addToKeyFrame(const Entry &entry);
    void add(const Entry &entry);
    // Compresses the bytes; nothing more can be added afterwards.
    void close();

    // Every key-frame entry, then every record up to `untilMs`, in the order they were added.
    void forEach(qint64 untilMs, const Visit &visit) const;
    // Every robot's last record at `ms` (at the chunk's start when `ms` is before it), by
    // robot number.
    void forEachLatestAt(qint64 ms, const std::function<void(const Entry &entry)> &visit) const;
    qint64 bytes() const { return closed ? compressed.size() : plain.size(); }
    qint64 plainBytes() const { return plain.isEmpty() ? plainSize : plain.size(); }

    const qint64 startMs;
    qint64 lastMs;
    uint64_t records = 0;

private:
    QByteArray unpacked() const;
    void walk(const QByteArray &bytes, qint64 untilMs, const Visit &visit) const;
    void append(const Entry &entry);
    QByteArray plain;
    QByteArray compressed;
    qint64 plainSize = 0;
    qint64 keyFrameBytes = 0;
    bool closed = false;
};
