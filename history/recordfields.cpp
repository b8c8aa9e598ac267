#include "history/recordfields.h"

#include <algorithm>
#include <cstring>

namespace {

// Beyond this many digits a mantissa could overflow a difference: kept as text.
constexpr int mostDigits = 17;

} // namespace

const RecordFields &RecordFields::none()
{
    static const RecordFields empty;
    return empty;
}

const char *RecordFields::readDecimal(const char *at, const char *end, Decimal &number)
{
    const bool negative = at < end && *at == '-';
    at += negative;
    const char *const integerStart = at;
    // Wraps past 19 digits, but then the digits are too many anyway.
    uint64_t mantissa = 0;
    const auto takeDigits = [&] {
        const char *const start = at;
        for (; at < end && uint8_t(*at - '0') < 10; ++at)
            mantissa = mantissa * 10 + uint8_t(*at - '0');
        return at - start;
    };
    const auto integerDigits = takeDigits();
    if (integerDigits == 0 || (integerDigits > 1 && *integerStart == '0'))
        return nullptr;
    int decimals = 0;
    if (at < end && *at == '.') {
        ++at;
        decimals = int(takeDigits());
        if (decimals == 0)
            return nullptr;
    }
    if (integerDigits + decimals > mostDigits || (negative && mantissa == 0))
        return nullptr;
    number = {negative ? -int64_t(mantissa) : int64_t(mantissa), decimals};
    return at;
}

namespace {

// Where a record's fields lie, read once into locals: filling a field stores bytes, which may
// alias anything in memory, so that members read through the record would be read again for
// every field.
struct FieldsSeen
{
    const char *text;
    const RecordFields::Field *fields;
    size_t count;
    uint32_t tailStart;

    // The length of field `index` (< count) with its terminator when the text at `at` begins
    // with the same; else 0. Both texts are read a word at a time: each is padded by a word.
    size_t repeats(size_t index, const char *at, const char *end) const
    {
        const uint32_t start = fields[index].start;
        const uint32_t stop = index + 1 < count ? fields[index + 1].start : tailStart;
        const size_t length = stop - start; // its terminator too
        if (size_t(end - at) < length)
            return 0;
        const char *const field = text + start;
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
            if (length <= sizeof(uint64_t)) {
                uint64_t mine;
                uint64_t theirs;
                std::memcpy(&mine, field, sizeof mine);
                std::memcpy(&theirs, at, sizeof theirs);
                // The bytes past the field shifted out (a field is at least its terminator).
                const bool same = ((mine ^ theirs) << (8 * (sizeof(uint64_t) - length))) == 0;
                return same ? length : 0;
            }
        }
        return std::memcmp(field, at, length) == 0 ? length : 0;
    }
};

} // namespace

void RecordFields::assign(std::string_view text, const RecordFields &previous)
{
    // Storage is only ever grown: the text is copied in, then a word of padding, so that a
    // word can be read from any field's start.
    const size_t needed = text.size() + sizeof(uint64_t);
    if (bytes.size() < needed)
        bytes.resize(needed);
    std::memcpy(bytes.data(), text.data(), text.size());
    std::memset(bytes.data() + text.size(), 0, sizeof(uint64_t));
    textSize = uint32_t(text.size());
    // Sized for as many fields as the record before and filled in place: a robot's records
    // mostly have as many, and growing the array field by field costs more than reading them.
    const FieldsSeen before{previous.bytes.data(), previous.fields.data(), previous.fields.size(),
                            previous.tailStart};
    fields.resize(before.count + 1);
    Field *write = fields.data();
    Field *room = write + fields.size();
    const auto put = [&](std::ptrdiff_t start, const Field &value, bool asBefore) {
        if (write == room) {
            const size_t count = fields.size();
            fields.resize(2 * count);
            write = fields.data() + count;
            room = fields.data() + fields.size();
        }
        fill(*write++, start, value, asBefore);
    };
    const char *const begin = bytes.data();
    const char *const end = begin + textSize;
    const char *at = begin;
    for (size_t index = 0;; ++index) {
        // Most fields are what they were: those are compared, not read again.
        const size_t repeated = index < before.count ? before.repeats(index, at, end) : 0;
        if (repeated > 0) {
            put(at - begin, before.fields[index], true);
            at += repeated;
            continue;
        }
        Decimal number;
        const char *stop = readDecimal(at, end, number);
        const bool isNumber = stop && stop < end && *stop == fieldEnd;
        if (!isNumber) {
            for (stop = at; stop < end && *stop != fieldEnd;)
                ++stop;
            if (stop == end)
                break;
        }
        put(at - begin, isNumber ? Field{number.mantissa, 0, int8_t(number.decimals)} : Field{},
            false);
        at = stop + 1;
    }
    fields.resize(size_t(write - fields.data()));
    tailStart = uint32_t(at - begin);
}

void RecordFields::clear()
{
    fields.clear();
    textSize = tailStart = 0;
}

void RecordFields::clearFor(const RecordFields &like)
{
    clear();
    fields.reserve(like.fields.size());
    if (bytes.size() < like.bytes.size())
        bytes.resize(like.bytes.size());
}

void RecordFields::grow(size_t bytesNeeded)
{
    bytes.resize(std::max(bytesNeeded, 2 * bytes.size()));
}

void RecordFields::endText(std::string_view tail)
{
    tailStart = textSize;
    char *const at = fieldRoom(tail.size());
    std::copy(tail.begin(), tail.end(), at);
    textSize += uint32_t(tail.size());
}

std::string_view RecordFields::tail() const
{
    return std::string_view(bytes).substr(tailStart, textSize - tailStart);
}
