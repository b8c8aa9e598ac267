#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class RecordFields;

// A record told by how it differs from its robot's previous one: field by field (';' ends a
// field), a number written with the same count of decimals as before becomes the difference
// of the two in its last decimal, anything else stays as text. Decoding gives back the text
// byte for byte, whatever it was.
namespace fielddelta {

// The most bytes the encoding of a record of `textBytes` takes, against any record.
size_t encodedBound(size_t textBytes);
// Writes the encoding of `record` against `previous` (empty for a robot's first record) at
// `out`, which has room for encodedBound of its text's size; returns where it ends. Written through
// a pointer: appending to a buffer field by field costs more than encoding.
char *encode(const RecordFields &previous, const RecordFields &record, char *out);
// Splits `text` into `record` as RecordFields::assign does against `previous`, and writes its
// encoding against `previous` in the same walk, as encode would write it: the fields found
// repeated are written as such without comparing them again, and none is read twice.
char *splitAndEncode(std::string_view text, const RecordFields &previous, RecordFields &record,
                     char *out);

// Reads one encoding at `at` (moved past it) into `record`, given the same `previous` it was
// encoded against.
void decode(const RecordFields &previous, const char *&at, RecordFields &record);

// Moves `at` past one encoding without rebuilding its text.
void skip(const char *&at);

// Where the encoding at `at` changes only numbers of `record`, the record it was encoded
// against, shifts them in place, moves `at` past it and returns true; the text is left as it
// was (see rewrite). Else changes nothing and returns false: decode it.
bool updateNumbers(const char *&at, RecordFields &record);
// Writes into `record` the text of `stale`, whose numbers updateNumbers may have changed.
void rewrite(const RecordFields &stale, RecordFields &record);

// Variable-length unsigned numbers, seven bits a byte, shared by the chunk's own fields.
// Writes `value` at `at`, ten bytes at most; returns where it ends.
inline char *writeVarint(char *at, uint64_t value)
{
    while (value >= 0x80) {
        *at++ = char(value | 0x80);
        value >>= 7;
    }
    *at++ = char(value);
    return at;
}
inline uint64_t takeVarint(const char *&at)
{
    // One byte is the common case: most fields' codes are small.
    const auto first = uint8_t(*at++);
    if (first < 0x80)
        return first;
    uint64_t value = first & 0x7f;
    for (int shift = 7;; shift += 7) {
        const auto byte = uint8_t(*at++);
        value |= uint64_t(byte & 0x7f) << shift;
        if (byte < 0x80)
            return value;
    }
}

} // namespace fielddelta
