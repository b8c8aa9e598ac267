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

// Writes a record's codes field by field, unchanged fields gathered into runs.
class CodeWriter
{
public:
    explicit CodeWriter(char *out)
        : write(out)
    {}

    void same(size_t fields = 1) { run += fields; }
    // A field whose text is not its text before; `old`: the field before, if there was one.
    void changed(const RecordFields::Field &field, const RecordFields::Field *old,
                 std::string_view text)
    {
        endRun();
        // Numbers in the one form read back exactly are other numbers when their text is
        // other: their difference is never 0.
        if (old && field.decimals != RecordFields::notANumber && field.decimals == old->decimals) {
            write = writeVarint(write,
                                zigzag(field.mantissa - old->mantissa) << kindBits | difference);
            return;
        }
        write = writeVarint(write, uint64_t(text.size()) << kindBits | textCode);
        write = std::copy(text.begin(), text.end(), write);
    }
    // Field `index` of a record, of text `text`, told against `previous`.
    void tell(const RecordFields::Field &field, std::string_view text, const RecordFields &previous,
              size_t index)
    {
        const RecordFields::Field *const old = index < previous.count() ? &previous.field(index)
                                                                        : nullptr;
        const bool numbers = old && field.decimals != RecordFields::notANumber
                             && old->decimals != RecordFields::notANumber;
        const bool same = numbers
                              ? field.decimals == old->decimals && field.mantissa == old->mantissa
                              : old && text == previous.fieldText(index);
        if (same)
            this->same();
        else
            changed(field, old, text);
    }
    // Ends the fields with the text after them; returns where the encoding ends.
    char *finish(std::string_view tail)
    {
        endRun();
        write = writeVarint(write, fieldsEnd);
        write = writeVarint(write, tail.size());
        return std::copy(tail.begin(), tail.end(), write);
    }

private:
    void endRun()
    {
        if (run > 0)
            write = writeVarint(write, run << kindBits | sameRun);
        run = 0;
    }

    char *write;
    uint64_t run = 0;
};

// Shifts the numbers of `record` by the differences of the codes at `at` (or back by them, with
// `sign` -1), up to the first code that is neither a difference nor a run within the record;
// returns the fields walked, and `at` at that code.
size_t shiftNumbers(const char *&at, RecordFields &record, int sign)
{
    // Walked in locals, `at` written once: a pointer stored through it might be one of the
    // record's own, which would then be read again for every code.
    const size_t count = record.count();
    const char *read = at;
    const char *code = read;
    size_t index = 0;
    for (;; code = read) {
        const uint64_t taken = takeVarint(read);
        const uint64_t value = taken >> kindBits;
        if (taken == fieldsEnd)
            break;
        if ((taken & kindMask) == sameRun) {
            if (index + value > count)
                break;
            index += value;
        } else if ((taken & kindMask) == difference && index < count
                   && record.field(index).decimals != RecordFields::notANumber) {
            record.shiftNumber(index++, sign * unzigzag(value));
        } else {
            break;
        }
    }
    at = code;
    return index;
}

} // namespace

size_t encodedBound(size_t textBytes)
{
    // Each field at most its code and its text; a field is at least its terminator.
    return (1 + maxVarintBytes) * textBytes + 2 * maxVarintBytes;
}

char *encode(const RecordFields &previous, const RecordFields &record, char *out)
{
    CodeWriter codes(out);
    for (size_t index = 0; index < record.count(); ++index)
        codes.tell(record.field(index), record.fieldText(index), previous, index);
    return codes.finish(record.tail());
}

char *splitAndEncode(std::string_view text, const RecordFields &previous, RecordFields &record,
                     char *out)
{
    // Read once: the bytes written may alias the record's members.
    struct Telling
    {
        void same(size_t fields) { codes.same(fields); }
        void changed(size_t index, const RecordFields::Field &field, std::string_view text)
        {
            codes.changed(field, index < oldCount ? oldFields + index : nullptr, text);
        }
        CodeWriter codes;
        size_t oldCount;
        const RecordFields::Field *oldFields;
    } telling{CodeWriter(out), previous.count(),
              previous.count() > 0 ? &previous.field(0) : nullptr};
    record.assign(text, previous, telling);
    return telling.codes.finish(record.tail());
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
