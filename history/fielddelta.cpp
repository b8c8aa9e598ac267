#include "history/fielddelta.h"

#include "link/protocol.h"

#include <algorithm>
#include <cstdint>

namespace fielddelta {

namespace {

constexpr char fieldEnd = protocol::numberTerminator;
// Beyond this many digits a mantissa could overflow a difference: kept as text.
constexpr int mostDigits = 17;

struct Decimal
{
    int64_t mantissa = 0;
    int decimals = 0;
};

// A number in the one form that writeDecimal gives back exactly: an optional '-', digits
// without a leading zero (but a lone "0"), optionally '.' and digits; never minus zero.
bool readDecimal(std::string_view field, Decimal &number)
{
    size_t at = 0;
    const bool negative = !field.empty() && field[0] == '-';
    at += negative;
    const size_t integerStart = at;
    int64_t mantissa = 0;
    int digits = 0;
    const auto takeDigits = [&] {
        const size_t start = at;
        for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
            if (++digits > mostDigits)
                return size_t(0);
            mantissa = mantissa * 10 + (field[at] - '0');
        }
        return at - start;
    };
    const size_t integerDigits = takeDigits();
    if (integerDigits == 0 || (integerDigits > 1 && field[integerStart] == '0'))
        return false;
    int decimals = 0;
    if (at < field.size() && field[at] == '.') {
        ++at;
        decimals = int(takeDigits());
        if (decimals == 0)
            return false;
    }
    if (at != field.size() || (negative && mantissa == 0))
        return false;
    number = {negative ? -mantissa : mantissa, decimals};
    return true;
}

void writeDecimal(std::string &out, const Decimal &number)
{
    char digits[24];
    int count = 0;
    uint64_t magnitude = number.mantissa < 0 ? uint64_t(-number.mantissa)
                                             : uint64_t(number.mantissa);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 || count <= number.decimals);
    if (number.mantissa < 0)
        out.push_back('-');
    while (count > 0) {
        if (count == number.decimals)
            out.push_back('.');
        out.push_back(digits[--count]);
    }
}

uint64_t zigzag(int64_t value)
{
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

int64_t unzigzag(uint64_t value)
{
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}

// Walks a record's fields in order; the text after the last ';' is its tail. Fields are a few
// bytes long: a plain loop beats a library search call per field.
class Fields
{
public:
    explicit Fields(std::string_view text)
        : at(text.data())
        , end(text.data() + text.size())
    {}
    bool next(std::string_view &field)
    {
        const char *stop = at;
        while (stop < end && *stop != fieldEnd)
            ++stop;
        if (stop == end)
            return false;
        field = std::string_view(at, size_t(stop - at));
        at = stop + 1;
        return true;
    }
    // Whether the next fields of both are the same text, both walked once; if so, both move
    // past them. Most fields of a record are what they were in the robot's last one.
    bool skipSameField(Fields &other)
    {
        const char *mine = at;
        const char *theirs = other.at;
        while (mine < end && theirs < other.end && *mine == *theirs && *mine != fieldEnd) {
            ++mine;
            ++theirs;
        }
        if (mine == end || theirs == other.end || *mine != fieldEnd || *theirs != fieldEnd)
            return false;
        at = mine + 1;
        other.at = theirs + 1;
        return true;
    }
    std::string_view tail() const { return std::string_view(at, size_t(end - at)); }

private:
    const char *at;
    const char *end;
};

// Field codes: 0, the same text as before; other even codes, a difference (never 0); odd,
// text of (code >> 1) - 1 bytes; 1 ends the fields.
constexpr uint64_t sameText = 0;
constexpr uint64_t fieldsEnd = 1;
constexpr size_t maxVarintBytes = 10;

char *writeVarint(char *at, uint64_t value)
{
    while (value >= 0x80) {
        *at++ = char(value | 0x80);
        value >>= 7;
    }
    *at++ = char(value);
    return at;
}

} // namespace

void putVarint(QByteArray &out, uint64_t value)
{
    char bytes[10];
    out.append(bytes, int(writeVarint(bytes, value) - bytes));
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

void encode(std::string_view previous, std::string_view text, QByteArray &out)
{
    // Written in place through a pointer: appending byte by byte costs more than the rest.
    const int start = out.size();
    const size_t bound = 12 * text.size() + 2 * maxVarintBytes;
    out.resize(start + int(bound));
    char *write = out.data() + start;

    Fields fields(text);
    Fields before(previous);
    std::string_view field;
    std::string_view old;
    for (;;) {
        if (fields.skipSameField(before)) {
            write = writeVarint(write, sameText);
            continue;
        }
        if (!fields.next(field))
            break;
        const bool hasOld = before.next(old);
        Decimal now;
        Decimal then;
        if (hasOld && readDecimal(field, now) && readDecimal(old, then)
            && now.decimals == then.decimals) {
            write = writeVarint(write, zigzag(now.mantissa - then.mantissa) << 1);
        } else {
            write = writeVarint(write, ((uint64_t(field.size()) + 1) << 1) | 1);
            write = std::copy(field.begin(), field.end(), write);
        }
    }
    write = writeVarint(write, fieldsEnd);
    const std::string_view tail = fields.tail();
    write = writeVarint(write, tail.size());
    write = std::copy(tail.begin(), tail.end(), write);
    out.resize(int(write - out.constData()));
}

void decode(std::string_view previous, const char *&at, std::string &text)
{
    text.clear();
    Fields before(previous);
    std::string_view old;
    for (uint64_t code = takeVarint(at); code != fieldsEnd; code = takeVarint(at)) {
        before.next(old);
        if (code == sameText) {
            text.append(old);
        } else if (code & 1) {
            const size_t length = (code >> 1) - 1;
            text.append(at, length);
            at += length;
        } else {
            Decimal then;
            readDecimal(old, then);
            then.mantissa += unzigzag(code >> 1);
            writeDecimal(text, then);
        }
        text.push_back(fieldEnd);
    }
    const auto tail = size_t(takeVarint(at));
    text.append(at, tail);
    at += tail;
}

void skip(const char *&at)
{
    for (uint64_t code = takeVarint(at); code != fieldsEnd; code = takeVarint(at)) {
        if (code & 1)
            at += (code >> 1) - 1;
    }
    at += takeVarint(at);
}

} // namespace fielddelta
