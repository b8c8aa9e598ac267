#pragma once

#include "link/protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// A record split into its fields once, the numbers among them read: telling a record by how it
// differs from its robot's previous one then reads neither text a second time.
class RecordFields
{
public:
    // A number in the one form written back exactly: an optional '-', digits without a leading
    // zero (but a lone "0"), optionally '.' and digits; never minus zero.
    struct Decimal
    {
        int64_t mantissa = 0;
        int decimals = 0;
    };
    // Reads such a number from the start of `at`, up to `end` at most; returns where it ends,
    // or null when what begins there is not one.
    static const char *readDecimal(const char *at, const char *end, Decimal &number);

    struct Field
    {
        int64_t mantissa = 0;
        uint32_t start = 0;
        // Decimals of the number the field is, or notANumber.
        int8_t decimals = notANumber;
    };
    static constexpr int8_t notANumber = -1;

    RecordFields() = default;
    explicit RecordFields(std::string_view text) { assign(text, none()); }
    // The empty record: what a robot's first record is told against.
    static const RecordFields &none();
    // Takes a copy of `text` and splits it, comparing its fields with those of `previous`
    // (its robot's record before) first; storage is reused from the record held before.
    void assign(std::string_view text, const RecordFields &previous);
    // The same, telling `seen` of each field in order as it is split, so that a record is told
    // by its differences in the same walk (fielddelta::splitAndEncode): `seen.same(n)` for n
    // fields with the same text as before, `seen.changed(index, field, its text)` for another.
    template <class Seen>
    void assign(std::string_view text, const RecordFields &previous, Seen &seen);
    void swap(RecordFields &other) noexcept
    {
        bytes.swap(other.bytes);
        fields.swap(other.fields);
        std::swap(fieldCount, other.fieldCount);
        std::swap(textSize, other.textSize);
        std::swap(tailStart, other.tailStart);
    }

    std::string_view text() const { return {bytes.data(), textSize}; }
    size_t count() const { return fieldCount; }
    const Field &field(size_t index) const { return fields[index]; }
    std::string_view fieldText(size_t index) const
    {
        const uint32_t start = fields[index].start;
        const uint32_t stop = index + 1 < fieldCount ? fields[index + 1].start : tailStart;
        return std::string_view(bytes.data() + start, stop - 1 - start);
    }
    // What follows the last field's end.
    std::string_view tail() const;
    // Changes a number field's value and not its text: for a walk that writes the text again
    // only where it is read (fielddelta::updateNumbers, fielddelta::rewrite).
    void shiftNumber(size_t index, int64_t by) { fields[index].mantissa += by; }

    // Building a record field by field, as decoding does: clear, then for each field its text
    // written into fieldRoom (at most `bytesNeeded` of it) and endField with where it ends
    // and its value (its start ignored), then endText with the tail.
    void clear();
    // The same, with room for about what `like` holds: a record is mostly what it was.
    void clearFor(const RecordFields &like);
    char *fieldRoom(size_t bytesNeeded)
    {
        // The terminator and the padding after it too.
        const size_t needed = textSize + bytesNeeded + 1 + sizeof(uint64_t);
        if (needed > bytes.size())
            grow(needed);
        return bytes.data() + textSize;
    }
    void endField(const char *end, const Field &value)
    {
        addField(textSize, value);
        textSize = uint32_t(end - bytes.data());
        bytes[textSize++] = fieldEnd;
    }
    void endText(std::string_view tail);
    // Memory held, for a budget.
    size_t memoryBytes() const { return bytes.size() + fields.size() * sizeof(Field); }

private:
    static constexpr char fieldEnd = protocol::numberTerminator;
    // readDecimal in a text padded with zeros, as a record's copy is: read up to the padding
    // at most. Inline, each byte read once: it is read for every field a record changes.
    static const char *readPaddedDecimal(const char *at, Decimal &number)
    {
        const bool negative = *at == '-';
        const char *read = at + negative;
        const char *const integerStart = read;
        // Wraps past 19 digits, but then the digits are too many anyway.
        uint64_t mantissa = 0;
        for (unsigned digit; (digit = uint8_t(*read - '0')) < 10; ++read)
            mantissa = mantissa * 10 + digit;
        const auto integerDigits = read - integerStart;
        if (integerDigits == 0 || (integerDigits > 1 && *integerStart == '0'))
            return nullptr;
        const char *fractionStart = read;
        if (*read == '.') {
            fractionStart = ++read;
            for (unsigned digit; (digit = uint8_t(*read - '0')) < 10; ++read)
                mantissa = mantissa * 10 + digit;
            if (read == fractionStart)
                return nullptr;
        }
        const auto decimals = int(read - fractionStart);
        if (integerDigits + decimals > mostDigits || (negative && mantissa == 0))
            return nullptr;
        number = {negative ? -int64_t(mantissa) : int64_t(mantissa), decimals};
        return read;
    }
    // Beyond this many digits a mantissa could overflow a difference: kept as text.
    static constexpr int mostDigits = 17;
    // A sign, the digits and a point.
    static constexpr int longestNumber = mostDigits + 2;
    // Where a record's fields lie, read once into locals: filling a field stores bytes, which
    // may alias anything in memory, so that members read through the record would be read
    // again for every field.
    struct Layout
    {
        explicit Layout(const RecordFields &record)
            : text(record.bytes.data())
            , fields(record.fields.data())
            , count(record.fieldCount)
            , textSize(record.textSize)
            , tailStart(record.tailStart)
        {}
        // How many bytes from field `index` (< count) on the text at `at` begins with. Both
        // texts are compared a word at a time: each is padded by a word.
        size_t sameBytes(size_t index, const char *at, const char *end) const;

        const char *text;
        const Field *fields;
        size_t count;
        uint32_t textSize;
        uint32_t tailStart;
    };
    void copyText(std::string_view text);
    // The fields from `index` on that the text at `at` repeats, written as they were (moved
    // to where they begin now) and told `seen`; returns the field after them.
    template <class Seen>
    size_t putRepeated(const Layout &before, size_t index, const char *&at, const char *end,
                       Seen &seen);
    void grow(size_t bytesNeeded);
    void addField(std::ptrdiff_t start, const Field &value)
    {
        if (fieldCount == fields.size())
            fields.resize(std::max<size_t>(2 * fields.size(), 8));
        fill(fields[fieldCount++], start, value);
    }
    static void fill(Field &field, std::ptrdiff_t start, const Field &value)
    {
        // Filled member by member where it lies: a field built aside and copied in whole
        // waits on its own narrow stores.
        field.start = uint32_t(start);
        field.mantissa = value.mantissa;
        field.decimals = value.decimals;
    }

    // Not a string: swapping a string, done for every record kept, weighs its short form.
    std::vector<char> bytes;
    // The first fieldCount are the record's; the rest is room kept, which growing and
    // shrinking the array to the count for every record cost a twentieth of keeping it.
    std::vector<Field> fields;
    uint32_t fieldCount = 0;
    uint32_t textSize = 0;
    uint32_t tailStart = 0;
};

inline size_t RecordFields::Layout::sameBytes(size_t index, const char *at, const char *end) const
{
    const uint32_t from = fields[index].start;
    const size_t compared = std::min(size_t(end - at), size_t(textSize - from));
    size_t same = 0;
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        for (; same < compared; same += sizeof(uint64_t)) {
            uint64_t mine;
            uint64_t theirs;
            std::memcpy(&mine, text + from + same, sizeof mine);
            std::memcpy(&theirs, at + same, sizeof theirs);
            if (const uint64_t differing = mine ^ theirs)
                return std::min(compared, same + size_t(__builtin_ctzll(differing)) / 8);
        }
        return compared;
    }
    while (same < compared && text[from + same] == at[same])
        ++same;
    return same;
}

template <class Seen>
size_t RecordFields::putRepeated(const Layout &before, size_t index, const char *&at,
                                 const char *end, Seen &seen)
{
    // Each field that ends, terminator and all, within the bytes found the same is repeated.
    const uint32_t from = before.fields[index].start;
    const uint32_t sameTo = from + uint32_t(before.sameBytes(index, at, end));
    size_t field = index;
    while (field + 1 < before.count && before.fields[field + 1].start <= sameTo)
        ++field;
    uint32_t to = before.fields[field].start;
    if (field + 1 == before.count && before.tailStart <= sameTo) {
        to = before.tailStart;
        ++field;
    }
    if (field == index)
        return field;
    // Taken whole, then moved to where they begin now: a field that changed length before
    // them moves them all alike.
    Field *const write = fields.data() + index;
    std::copy_n(before.fields + index, field - index, write);
    if (const auto moved = uint32_t(at - bytes.data()) - from)
        for (size_t repeated = 0; repeated < field - index; ++repeated)
            write[repeated].start += moved;
    seen.same(field - index);
    at += to - from;
    return field;
}

template <class Seen>
void RecordFields::assign(std::string_view text, const RecordFields &previous, Seen &seen)
{
    copyText(text);
    // Sized for as many fields as the record before and filled in place: a robot's records
    // mostly have as many, and growing the array field by field costs more than reading them.
    const Layout before(previous);
    if (fields.size() < before.count + 1)
        fields.resize(before.count + 1);
    const char *const begin = bytes.data();
    const char *const end = begin + textSize;
    const char *at = begin;
    size_t index = 0;
    size_t room = fields.size();
    for (;; ++index) {
        // Most fields are what they were: runs of them are compared, not read again.
        if (index < before.count)
            index = putRepeated(before, index, at, end, seen);
        Decimal number;
        const char *stop = readPaddedDecimal(at, number);
        const bool isNumber = stop && stop < end && *stop == fieldEnd;
        if (!isNumber) {
            for (stop = at; stop < end && *stop != fieldEnd;)
                ++stop;
            if (stop == end)
                break;
        }
        if (index == room)
            fields.resize(room *= 2);
        Field &field = fields[index];
        fill(field, at - begin,
             isNumber ? Field{number.mantissa, 0, int8_t(number.decimals)} : Field{});
        seen.changed(index, field, std::string_view(at, size_t(stop - at)));
        at = stop + 1;
    }
    fieldCount = uint32_t(index);
    tailStart = uint32_t(at - begin);
}
