#include "history/historychunk.h"

#include <zstd.h>

namespace {

// Fast over strong: a chunk closes about once a second while records keep arriving, on the
// thread that applies them, and the stream's repeats compress well at the lowest levels.
constexpr int compressionLevel = 1;

void putVarint(QByteArray &out, uint64_t value)
{
    while (value >= 0x80) {
        out.append(char(value | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

uint64_t takeVarint(const char *&at)
{
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = uint8_t(*at++);
        value |= uint64_t(byte & 0x7f) << shift;
        if (byte < 0x80)
            return value;
    }
}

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

void HistoryChunk::addToKeyFrame(const Entry &entry)
{
    append(entry);
    keyFrameBytes = plain.size();
}

void HistoryChunk::add(const Entry &entry)
{
    append(entry);
    lastMs = entry.ms;
    ++records;
}

void HistoryChunk::append(const Entry &entry)
{
    putVarint(plain, zigzag(entry.ms - startMs));
    putVarint(plain, entry.number);
    putVarint(plain, entry.text.size());
    plain.append(entry.text.data(), int(entry.text.size()));
}

void HistoryChunk::close()
{
    if (closed)
        return;
    compressed.resize(int(ZSTD_compressBound(size_t(plain.size()))));
    const size_t size = ZSTD_compress(compressed.data(), size_t(compressed.size()),
                                      plain.constData(), size_t(plain.size()), compressionLevel);
    if (ZSTD_isError(size)) {
        compressed = QByteArray();
        return; // kept plain: costlier, never lost
    }
    compressed.resize(int(size));
    compressed.squeeze();
    plainSize = plain.size();
    plain = QByteArray();
    closed = true;
}

QByteArray HistoryChunk::unpacked() const
{
    if (!closed)
        return plain;
    QByteArray bytes(int(plainSize), Qt::Uninitialized);
    const size_t size = ZSTD_decompress(bytes.data(), size_t(plainSize), compressed.constData(),
                                        size_t(compressed.size()));
    return ZSTD_isError(size) ? QByteArray() : bytes;
}

void HistoryChunk::forEach(qint64 untilMs, const Visit &visit) const
{
    walk(unpacked(), untilMs, visit);
}

void HistoryChunk::walk(const QByteArray &bytes, qint64 untilMs, const Visit &visit) const
{
    const char *at = bytes.constData();
    const char *const end = at + bytes.size();
    const char *const keyFrameEnd = at + keyFrameBytes;
    while (at < end) {
        const bool inKeyFrame = at < keyFrameEnd;
        Entry entry;
        entry.ms = startMs + unzigzag(takeVarint(at));
        entry.number = uint32_t(takeVarint(at));
        const auto length = size_t(takeVarint(at));
        entry.text = std::string_view(at, length);
        at += length;
        if (!inKeyFrame && entry.ms > untilMs)
            return;
        visit(entry, inKeyFrame);
    }
}

void HistoryChunk::forEachLatestAt(qint64 ms,
                                   const std::function<void(const Entry &entry)> &visit) const
{
    // The views point into the unpacked bytes, which live only as long as this call.
    const QByteArray bytes = unpacked();
    std::vector<Entry> latest;
    walk(bytes, std::max(ms, startMs), [&latest](const Entry &entry, bool) {
        if (entry.number >= latest.size())
            latest.resize(entry.number + 1, Entry{0, uint32_t(-1), {}});
        latest[entry.number] = entry;
    });
    for (const Entry &entry : latest) {
        if (entry.number != uint32_t(-1))
            visit(entry);
    }
}
