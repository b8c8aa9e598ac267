#include "link/numberreader.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale.h>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Powers of ten that a float holds exactly (5^10 < 2^24).
constexpr float exactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr uint64_t exactPowersOfTenInt[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
constexpr uint64_t maxFastMantissa = uint64_t(1) << 24;

} // namespace

float readNumberGeneral(const char *begin, const char *end)
{
    // strtof_l needs a terminated copy; fields are short, so the stack usually suffices.
    char small[64];
    std::string large;
    const auto length = size_t(end - begin);
    const char *text;
    if (length < sizeof small) {
        std::copy(begin, end, small);
        small[length] = '\0';
        text = small;
    } else {
        large.assign(begin, end);
        text = large.c_str();
    }
    return strtof_l(text, nullptr, cLocale());
}

namespace {

// Eight bytes of text from p as one little-endian word; bytes at or past `end` read as zero,
// a non-digit. Near the end the word is read from further back and shifted, never past `end`.
uint64_t loadWord(const char *p, const char *begin, const char *end)
{
    uint64_t word = 0;
    const std::ptrdiff_t left = end - p;
    if (left >= 8) {
        std::memcpy(&word, p, 8);
    } else if (left > 0 && end - begin >= 8) {
        std::memcpy(&word, end - 8, 8);
        word >>= 8 * (8 - left);
    } else if (left > 0) {
        std::memcpy(&word, p, size_t(left));
    }
    return word;
}

// How many of the word's bytes, from the first, are ASCII digits (8 when all are).
int leadingDigitCount(uint64_t word)
{
    // A byte is a digit when c - '0' is below 10; borrows and carries only spoil later bytes.
    const uint64_t values = word - 0x3030303030303030ULL;
    const uint64_t nonDigits = (values | (values + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    return nonDigits ? __builtin_ctzll(nonDigits) / 8 : 8;
}

// The value of the first `count` (0 to 7) digits of the word, without a loop or branch.
uint64_t digitsValue(uint64_t word, int count)
{
    // Keep only the digits, moved to the top so that the empty bytes act as leading zeros.
    // Two shifts, so that no digits (a shift by 64 in all) gives 0 without a branch.
    uint64_t values = (word - 0x3030303030303030ULL) << (56 - 8 * count) << 8;
    values = values * 10 + (values >> 8);
    return (((values & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)))
            + (((values >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))))
           >> 32;
}

// Reads [sign]digits[.digits] from p when there are at most seven digits on either side of
// the point, they form an integer of at most 2^24, and at most ten of them follow the point.
// Then mantissa and power of ten are both exact floats and one float division rounds exactly
// as strtof would. On success moves p past the number.
inline __attribute__((always_inline)) bool readPlainDecimal(const char *&p, const char *begin,
                                                            const char *end, float &value)
{
    const char *q = p;
    uint64_t word = loadWord(q, begin, end);
    const char first = char(word);
    const bool negative = first == '-';
    if (negative || first == '+')
        word = loadWord(++q, begin, end);
    const int integerDigits = leadingDigitCount(word);
    if (integerDigits == 8)
        return false;
    uint64_t mantissa = digitsValue(word, integerDigits);
    q += integerDigits;

    int fractionDigits = 0;
    if (q != end && *q == '.') {
        ++q;
        word = loadWord(q, begin, end);
        fractionDigits = leadingDigitCount(word);
        if (fractionDigits == 8)
            return false;
        mantissa = mantissa * exactPowersOfTenInt[fractionDigits]
                   + digitsValue(word, fractionDigits);
        q += fractionDigits;
    }
    if (integerDigits + fractionDigits == 0 || mantissa > maxFastMantissa)
        return false;

    const float magnitude = fractionDigits == 0
                                ? float(mantissa)
                                : float(mantissa) / exactPowersOfTen[fractionDigits];
    // The sign goes straight into the sign bit: "-0" must read as negative zero.
    uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= uint32_t(negative) << 31;
    std::memcpy(&value, &bits, sizeof value);
    p = q;
    return true;
}

// Characters after which a plain decimal would read on as an exponent or a hex number.
bool continuesNumber(char c)
{
    return c == 'e' || c == 'E' || c == 'x' || c == 'X';
}

} // namespace

bool decimalValue(int64_t mantissa, int decimals, float &value)
{
    // The same exact mantissa and power of ten as the fast path for text, so the same float.
    const uint64_t magnitude = mantissa < 0 ? uint64_t(0) - uint64_t(mantissa) : uint64_t(mantissa);
    if (magnitude > maxFastMantissa || decimals < 0 || decimals >= int(std::size(exactPowersOfTen)))
        return false;
    const float result = float(magnitude) / exactPowersOfTen[decimals];
    value = mantissa < 0 ? -result : result;
    return true;
}

float readNumber(const char *begin, const char *end)
{
    const char *p = begin;
    while (p != end && isCSpace(*p))
        ++p;
    float value;
    if (readPlainDecimal(p, begin, end, value) && (p == end || !continuesNumber(*p)))
        return value;
    return readNumberGeneral(begin, end);
}

namespace {

// The value of a field when it is one to seven digits and nothing else; the eight bytes
// from `field` must be readable.
inline bool readSmallUnsigned(const char *field, std::size_t length, float &value)
{
    uint64_t word;
    std::memcpy(&word, field, sizeof word);
    if (length == 0 || length > 7 || std::size_t(leadingDigitCount(word)) < length)
        return false;
    value = float(digitsValue(word, int(length)));
    return true;
}

// Reads the field [field, fieldEnd) of a zero-padded copy that is readable up to `paddedEnd`.
float readField(const char *field, const char *fieldEnd, const char *paddedEnd)
{
    float value;
    if (readSmallUnsigned(field, std::size_t(fieldEnd - field), value))
        return value;
    // The terminator at fieldEnd stops the fast path as the end would, with whole words to read.
    const char *p = field;
    if (readPlainDecimal(p, field, paddedEnd, value) && p == fieldEnd)
        return value;
    return readNumber(field, fieldEnd);
}

// Fields are read one after the other, each found by searching for its terminator.
int readFieldsOneByOne(const char *begin, const char *end, char terminator, float *values,
                       int capacity)
{
    int count = 0;
    const char *field = begin;
    while (count < capacity && field != end) {
        const char *p = field;
        if (readPlainDecimal(p, begin, end, values[count]) && p != end && *p == terminator) {
            field = p + 1;
            ++count;
            continue;
        }
        const auto *found = static_cast<const char *>(
            std::memchr(field, terminator, size_t(end - field)));
        if (!found)
            break;
        values[count++] = readNumber(field, found);
        field = found + 1;
    }
    return count;
}

#ifdef __SSE2__
constexpr std::size_t blockSize = 64;
constexpr std::size_t longestCopiedRecord = 4 * blockSize;

// One bit per byte of the 64 at `block`: set where the byte is the terminator.
uint64_t terminatorBits(const char *block, char terminator)
{
    const __m128i wanted = _mm_set1_epi8(terminator);
    uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
        bits |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))) << (16 * part);
    }
    return bits;
}

// All terminators are found first, a block at a time, so that each field's reading depends
// only on where it ends and the fields of a record are read side by side by the processor.
// The record is copied into a zero-padded buffer, so that whole words and blocks can be
// loaded anywhere in it.
int readFieldsFromCopy(const char *begin, const char *end, char terminator, float *values,
                       int capacity)
{
    alignas(16) char text[longestCopiedRecord + blockSize];
    const auto length = std::size_t(end - begin);
    std::memcpy(text, begin, length);
    std::memset(text + length, 0, blockSize);

    int count = 0;
    std::size_t fieldStart = 0;
    for (std::size_t block = 0; block < length && count < capacity; block += blockSize) {
        uint64_t terminators = terminatorBits(text + block, terminator);
        if (length - block < blockSize)
            terminators &= (uint64_t(1) << (length - block)) - 1;
        for (; terminators != 0 && count < capacity; terminators &= terminators - 1) {
            const std::size_t fieldEnd = block + std::size_t(__builtin_ctzll(terminators));
            values[count++] = readField(text + fieldStart, text + fieldEnd,
                                        text + length + blockSize);
            fieldStart = fieldEnd + 1;
        }
    }
    return count;
}
#endif

} // namespace

int countFields(const char *begin, const char *end, char terminator)
{
    int count = 0;
    const char *at = begin;
#ifdef __SSE2__
    // A block at a time: a byte at a time costs what reading the first few fields does.
    for (; end - at >= std::ptrdiff_t(blockSize); at += blockSize)
        count += __builtin_popcountll(terminatorBits(at, terminator));
#endif
    for (; at < end; ++at)
        count += *at == terminator;
    return count;
}

int readFields(const char *begin, const char *end, char terminator, float *values, int capacity)
{
#ifdef __SSE2__
    if (std::size_t(end - begin) <= longestCopiedRecord)
        return readFieldsFromCopy(begin, end, terminator, values, capacity);
#endif
    return readFieldsOneByOne(begin, end, terminator, values, capacity);
}
