/*
 * Frames received text into delimited records and reads a record's numbers. takeRecord removes
 * what it cuts from the buffer, while nextRecord only advances an offset, so its view holds only
 * until the buffer changes.
 */
#include "link/recordstream.h"

#include "link/numberreader.h"

#include <cstring>

QByteArray takeRecord(QByteArray &buffer, char delimiter)
{
    int end = 0;
    std::string_view record;
    if (!nextRecord(buffer, end, delimiter, record))
        return QByteArray();
    // Copied before the removal, since the view points into the buffer's own bytes.
    QByteArray taken(record.data(), int(record.size()));
    buffer.remove(0, end);
    return taken;
}

bool nextRecord(const QByteArray &buffer, int &from, char delimiter, std::string_view &record)
{
    const char *start = buffer.constData() + from;
    const auto *found = static_cast<const char *>(
        std::memchr(start, delimiter, size_t(buffer.size() - from)));
    if (!found)
        return false;
    record = std::string_view(start, size_t(found - start));
    // With "ab$c" and from at 0, the record is "ab" and from becomes 3.
    from = int(found - buffer.constData()) + 1;
    return true;
}

int parseRecordFields(std::string_view record, RecordValues &values)
{
    if (record.empty())
        return 0;
    return readFields(record.data(), record.data() + record.size(), numberTerminator, values.data(),
                      recordCapacity);
}
