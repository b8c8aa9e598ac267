#include "history/fielddelta.h"

#include "history/recordfields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fielddelta {

namespace {

using Decimal = RecordFields::Decimal;

// The longest text writeDecimal gives: a sign, 19 digits, a point and a leading zero.
constexpr size_t longestDecimal = 24;

// "00" to "99": digits are written two to a division, which is what writing them costs.
constexpr char digitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                              "34353637383940414243444546474849505152535455565758596061626364656667"
                              "6869707172737475767778798081828384858687888990919293949596979899";

char *writeDecimal(char *out, const Decimal &number)
{
    // Written backwards from the last digit, then copied out as a fixed run of bytes (the
    // room it is written into holds as many): a copy of a size known beforehand is a few
    // moves, not a call.
    char text[2 * longestDecimal] = {};
    char *const textEnd = text + longestDecimal;
    char *write = textEnd;
    uint64_t magnitude = number.mantissa < 0 ? uint64_t(-number.mantissa)
                                             : uint64_t(number.mantissa);
    const auto putPair = [&write, &magnitude] {
        write -= 2;
        std::memcpy(write, digitPairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    };
    const auto putDigit = [&write, &magnitude] {
        *--write = char('0' + magnitude % 10);
        magnitude /= 10;
    };
    int decimals = number.decimals;
    for (; decimals >= 2; decimals -= 2)
        putPair();
    if (decimals == 1)
        putDigit();
    if (number.decimals > 0)
        *--write = '.';
    while (magnitude >= 100)
        putPair();
    if (magnitude >= 10)
        putPair();
    else
        putDigit();
    if (number.mantissa < 0)
        *--write = '-';
    std::memcpy(out, write, longestDecimal);
    return out + (textEnd - write);
}

uint64_t zigzag(int64_t value)
{
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

int64_t unzigzag(uint64_t value)
{
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}

// Field codes, their two low bits telling what follows: a run of (code >> 2) fields with the
// same text as before (0, an empty run, ends the fields); text of (code >> 2) bytes; or a
// difference, zigzagged in (code >> 2), never 0. Most fields of a record are as they were: a
// run of them costs a byte where a code each made half the chunk's bytes, all for the
// compressor to read.
constexpr uint64_t kindBits = 2;
constexpr uint64_t kindMask = (1 << kindBits) - 1;
constexpr uint64_t sameRun = 0;
constexpr uint64_t textCode = 1;
constexpr uint64_t difference = 2;
constexpr uint64_t fieldsEnd = sameRun;
constexpr size_t maxVarintBytes = 10;

void copyField(const RecordFields &previous, size_t index, RecordFields &record)
{
    const std::string_view old = previous.fieldText(index);
    char *const write = record.fieldRoom(old.size());
    // Both texts are padded by a word: a short field is copied as one.
    if (old.size() <= sizeof(uint64_t))
        std::memcpy(write, old.data(), sizeof(uint64_t));
    else
        std::memcpy(write, old.data(), old.size());
    record.endField(write + old.size(), previous.field(index));
}

void writeNumber(const RecordFields::Field &value, RecordFields &record)
{
    char *const write = record.fieldRoom(longestDecimal);
    record.endField(writeDecimal(write, {value.mantissa, value.decimals}), value);
}

template <bool split>
char *encodeFields(const RecordFields &previous, const RecordFields &record, char *write)
{
    uint64_t same = 0;
    const auto endRun = [&write, &same] {
        if (same > 0)
            write = writeVarint(write, same << kindBits | sameRun);
        same = 0;
    };
    // Read once: the bytes written may alias the records' members, which would otherwise be
    // read again for every field.
    const size_t count = record.count();
    const size_t oldCount = previous.count();
    const RecordFields::Field *const fields = count > 0 ? &record.field(0) : nullptr;
    const RecordFields::Field *const oldFields = oldCount > 0 ? &previous.field(0) : nullptr;
    for (size_t index = 0; index < count; ++index) {
        const RecordFields::Field &field = fields[index];
        if (split && field.asBefore) {
            ++same;
            continue;
        }
        const bool hasOld = index < oldCount;
        const RecordFields::Field &old = hasOld ? oldFields[index] : field;
        // Numbers in the one form read back exactly are the same text when they are the same
        // number.
        const bool numbers = field.decimals != RecordFields::notANumber
                             && old.decimals != RecordFields::notANumber;
        if (hasOld && numbers && field.decimals == old.decimals) {
            const int64_t change = field.mantissa - old.mantissa;
            if (change == 0) {
                ++same;
                continue;
            }
            endRun();
            write = writeVarint(write, zigzag(change) << kindBits | difference);
            continue;
        }
        const std::string_view text = record.fieldText(index);
        if (hasOld && !numbers && text == previous.fieldText(index)) {
            ++same;
            continue;
        }
        endRun();
        write = writeVarint(write, uint64_t(text.size()) << kindBits | textCode);
        write = std::copy(text.begin(), text.end(), write);
    }
    endRun();
    write = writeVarint(write, fieldsEnd);
    const std::string_view tail = record.tail();
    write = writeVarint(write, tail.size());
    return std::copy(tail.begin(), tail.end(), write);
}

// Shifts the numbers of `record` by the differences of the codes at `at` (or back by them, with
// `sign` -1), up to the first code that is neither a difference nor a run within the record;
// returns the fields walked, and `at` at that code.
size_t shiftNumbers(const char *&at, RecordFields &record, int sign)
{
    size_t index = 0;
    for (const char *read = at;; at = read) {
        const uint64_t code = takeVarint(read);
        const uint64_t value = code >> kindBits;
        if (code == fieldsEnd)
            return index;
        if ((code & kindMask) == sameRun) {
            if (index + value > record.count())
                return index;
            index += value;
        } else if ((code & kindMask) == difference && index < record.count()
                   && record.field(index).decimals != RecordFields::notANumber) {
            record.shiftNumber(index++, sign * unzigzag(value));
        } else {
            return index;
        }
    }
}

} // namespace

size_t encodedBound(const RecordFields &record)
{
    // Each field at most its code and its text; a field is at least its terminator.
    return (1 + maxVarintBytes) * record.text().size() + 2 * maxVarintBytes;
}

char *encode(const RecordFields &previous, const RecordFields &record, char *out)
{
    return encodeFields<false>(previous, record, out);
}

char *encodeSplit(const RecordFields &previous, const RecordFields &record, char *out)
{
    return encodeFields<true>(previous, record, out);
}

void decode(const RecordFields &previous, const char *&at, RecordFields &record)
{
    record.clearFor(previous);
    size_t index = 0;
    for (uint64_t code = takeVarint(at); code != fieldsEnd; code = takeVarint(at)) {
        const uint64_t kind = code & kindMask;
        const uint64_t value = code >> kindBits;
        if (kind == sameRun) {
            for (const size_t end = index + value; index < end; ++index)
                copyField(previous, index, record);
        } else if (kind == textCode) {
            char *const write = record.fieldRoom(value);
            RecordFields::Field field;
            Decimal number;
            if (RecordFields::readDecimal(at, at + value, number) == at + value)
                field = {number.mantissa, 0, int8_t(number.decimals)};
            record.endField(std::copy(at, at + value, write), field);
            at += value;
            ++index;
        } else {
            RecordFields::Field field = previous.field(index++);
            field.mantissa += unzigzag(value);
            writeNumber(field, record);
        }
    }
    const auto tail = size_t(takeVarint(at));
    record.endText(std::string_view(at, tail));
    at += tail;
}

void skip(const char *&at)
{
    for (uint64_t code = takeVarint(at); code != fieldsEnd; code = takeVarint(at)) {
        if ((code & kindMask) == textCode)
            at += code >> kindBits;
    }
    at += takeVarint(at);
}

bool updateNumbers(const char *&at, RecordFields &record)
{
    // Shifted as read; anything more than numbers undoes the shifts made, which is rare: a
    // record is updated entirely or not at all.
    const char *read = at;
    const size_t walked = shiftNumbers(read, record, 1);
    if (walked == record.count() && takeVarint(read) == fieldsEnd) {
        const auto tail = size_t(takeVarint(read));
        if (std::string_view(read, tail) == record.tail()) {
            at = read + tail;
            return true;
        }
    }
    // The same codes stop the walk back at the same place.
    const char *undo = at;
    shiftNumbers(undo, record, -1);
    return false;
}

void rewrite(const RecordFields &stale, RecordFields &record)
{
    // Numbers kept in the one form read back exactly write back as their text was.
    record.clearFor(stale);
    for (size_t index = 0; index < stale.count(); ++index) {
        if (stale.field(index).decimals == RecordFields::notANumber)
            copyField(stale, index, record);
        else
            writeNumber(stale.field(index), record);
    }
    record.endText(stale.tail());
}

} // namespace fielddelta
