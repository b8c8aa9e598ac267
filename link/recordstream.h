#pragma once

#include "link/protocol.h"

#include <QByteArray>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

using protocol::numberTerminator;
using protocol::recordDelimiter;

// A record describes a robot in 25 numbers; up to 64 are read, the rest ignored.
constexpr int recordNumberCount = protocol::fieldCount;
constexpr int recordCapacity = 64;
using RecordValues = std::array<float, recordCapacity>;

// Cuts the text before the first delimiter off the front of the buffer and returns it
// without the delimiter. Returns an empty text, leaving the buffer alone, when no
// delimiter has arrived; an empty record is returned as empty text as well.
QByteArray takeRecord(QByteArray &buffer, char delimiter);

// The same framing without moving bytes: finds the record that starts at `from`.
// On success sets `record` and moves `from` just past its delimiter.
bool nextRecord(const QByteArray &buffer, int &from, char delimiter, std::string_view &record);

// Reads the ';'-terminated numbers of a record into consecutive slots from slot 0.
// Text after the last ';' is ignored, and so are numbers beyond the capacity.
// Returns how many slots were written.
int parseRecordFields(std::string_view record, RecordValues &values);

// Truncation toward zero that never overflows: NaN gives 0, the rest saturates. Inline: a
// record converts twenty-one of its numbers so.
inline int32_t toInt32(float value)
{
    constexpr float twoToThe31 = 2147483648.0f;
    if (std::isnan(value))
        return 0;
    if (value >= twoToThe31)
        return std::numeric_limits<int32_t>::max();
    if (value < -twoToThe31)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// A flag is set by every number that is not zero, NaN included.
inline bool isSet(float value)
{
    return value != 0.0f;
}

// A carried value as a robot holds it: a flag 0 or 1, any other a whole number.
inline int32_t carriedValue(const RecordValues &values, int position)
{
    const float value = values[size_t(position)];
    return protocol::fields[position].kind == protocol::Kind::Flag ? isSet(value) : toInt32(value);
}
