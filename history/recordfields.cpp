#include "history/recordfields.h"

#include <algorithm>
#include <cstring>

namespace {

// Beyond this many digits a mantissa could overflow a difference: kept as text.
constexpr int mostDigits = 17;

// readDecimal's walk; without `bounded`, the text ends in a byte that is no digit, sign or point
// (a record's padding), which stops the walk where `end` would.
template <bool bounded>
const char *readDecimalWithin(const char *at, const char *end, RecordFields::Decimal &number)
{
    const auto within = [&at, end] { return !bounded || at < end; };
    const bool negative = within() && *at == '-';
    at += negative;
    const char *const integerStart = at;
    // Wraps past 19 digits, but then the digits are too many anyway.
    uint64_t mantissa = 0;
    const auto takeDigits = [&] {
        const char *const start = at;
        for (; within() && uint8_t(*at - '0') < 10; ++at)
            mantissa = mantissa * 10 + uint8_t(*at - '0');
        return at - start;
    };
    const auto integerDigits = takeDigits();
    if (integerDigits == 0 || (integerDigits > 1 && *integerStart == '0'))
        return nullptr;
    int decimals = 0;
    if (within() && *at == '.') {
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

} // namespace

const RecordFields &RecordFields::none()
{
    static const RecordFields empty;
    return empty;
}

const char *RecordFields::readDecimal(const char *at, const char *end, Decimal &number)
{
    return readDecimalWithin<true>(at, end, number);
}

const char *RecordFields::readPaddedDecimal(const char *at, Decimal &number)
{
    return readDecimalWithin<false>(at, nullptr, number);
}

void RecordFields::assign(std::string_view text, const RecordFields &previous)
{
    struct Unseen
    {
        void same(size_t) {}
        void changed(size_t, const Field &, std::string_view) {}
    } unseen;
    assign(text, previous, unseen);
}

void RecordFields::copyText(std::string_view text)
{
    // Storage is only ever grown: the text is copied in, then a word of padding, so that a
    // word can be read from any field's start.
    const size_t needed = text.size() + sizeof(uint64_t);
    if (bytes.size() < needed)
        bytes.resize(needed);
    std::memcpy(bytes.data(), text.data(), text.size());
    std::memset(bytes.data() + text.size(), 0, sizeof(uint64_t));
    textSize = uint32_t(text.size());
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
